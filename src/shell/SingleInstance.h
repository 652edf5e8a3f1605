#pragma once

#include <QObject>
#include <QString>
#include <memory>

class QLocalServer;
class QLockFile;

namespace vk {

// One running copy per user and program name: a lock file says who runs, and a
// local socket lets a second start ask the running copy to come to the front.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(const QString& name, QObject* parent = nullptr);
    ~SingleInstance() override;

    // True when this is the first copy (it then listens for later starts). False
    // when another copy runs: it has been asked to come to the front.
    bool claim();

Q_SIGNALS:
    void activationRequested();

private:
    QString m_name;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer* m_server = nullptr;
};

} // namespace vk

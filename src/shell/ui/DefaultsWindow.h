/*
 * Declares the Default Settings page. Its controls are public pointers made and laid out by the
 * constructor. The DefaultSettings model is loaded in the constructor and saved by closeEvent, and
 * showVinStatus recolours labVin from the VIN decoder state. The AppContext and MainWindow are
 * held by reference, so both must outlive the window.
 */
#pragma once

#include "shell/ShellModels.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;

namespace vk {

class AppContext;
class MainWindow;

// frmDefaults: " Default Settings".
class DefaultsWindow : public QWidget {
    Q_OBJECT
public:
    DefaultsWindow(AppContext& ctx, MainWindow& main, QWidget* parent = nullptr);

    QComboBox* cboAlign;
    QComboBox* cboSize;
    QSlider* slider1;
    QLabel* labWidth;
    QCheckBox* chkSound;
    QComboBox* cboAccess;
    QLineEdit* txtSales;
    QComboBox* combo2;
    QComboBox* cboGroup;
    QLineEdit* txtTax;
    QPushButton* cmdPricing;
    QLineEdit* txtPath;
    QPushButton* cmdBrowse;
    QPushButton* cmdRecreate;
    QPushButton* cmdVinReset;
    QLabel* labVin;
    QPushButton* cmdLogStart;
    QPushButton* cmdLogSend;
    QLabel* panELog;
    QPushButton* cmdResetMessages;
    QPushButton* cmdVerify;
    QPushButton* cmdConditions;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void showVinStatus();

    AppContext& m_ctx;
    MainWindow& m_main;
    DefaultSettings m_model;
};

} // namespace vk

#pragma once

#include <QString>
#include <memory>

namespace nk {
class Norvik;
}

namespace vk {

// The VIN decoder component, loaded at run time from a folder. When the library is
// missing the program runs without a decoder.
class VinDecoderLibrary {
public:
    ~VinDecoderLibrary();

    // Loads libNK_LIB.so of the program folder (or of an installed program's private
    // library folder, folders::decoderLibrary); null with the reason in error when it cannot.
    static std::unique_ptr<VinDecoderLibrary> load(const QString& folder, QString* error = nullptr);

    struct Release {
        VinDecoderLibrary* library;
        void operator()(nk::Norvik* object) const;
    };
    using Object = std::unique_ptr<nk::Norvik, Release>;

    // Creates a decoder object of the class "Norvik".
    Object create();

private:
    struct Impl;
    explicit VinDecoderLibrary(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};

} // namespace vk

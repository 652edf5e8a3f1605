/*
 * Loads the decoder shared library from a folder, resolves its two entry points, and hands out
 * decoder objects that are destroyed through the same library. Impl keeps the QLibrary and both
 * function pointers, so load() must succeed before create() can run. Each object's deleter holds a
 * raw pointer to its VinDecoderLibrary, so the library must outlive every object it made.
 */
#include "VinDecoderLibrary.h"

#include "common/ProgramFolders.h"

#include <QLibrary>

namespace vk {

using CreateFn = nk::Norvik* (*)(const char*);
using ReleaseFn = void (*)(nk::Norvik*);

struct VinDecoderLibrary::Impl {
    QLibrary library;
    CreateFn create = nullptr;
    ReleaseFn release = nullptr;
};

VinDecoderLibrary::VinDecoderLibrary(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}

VinDecoderLibrary::~VinDecoderLibrary() = default;

std::unique_ptr<VinDecoderLibrary> VinDecoderLibrary::load(const QString& folder, QString* error)
{
    auto impl = std::make_unique<Impl>();
    impl->library.setFileName(folders::decoderLibrary(folder));
    if (!impl->library.load()) {
        if (error)
            *error = impl->library.errorString();
        return nullptr;
    }
    // Loading alone is not enough: a library that exports only one of the two entry points is
    // rejected as well.
    impl->create = reinterpret_cast<CreateFn>(impl->library.resolve("NK_CreateObject"));
    impl->release = reinterpret_cast<ReleaseFn>(impl->library.resolve("NK_ReleaseObject"));
    if (!impl->create || !impl->release) {
        if (error)
            *error = QStringLiteral("%1 is not the VIN decoder library").arg(impl->library.fileName());
        return nullptr;
    }
    return std::unique_ptr<VinDecoderLibrary>(new VinDecoderLibrary(std::move(impl)));
}

VinDecoderLibrary::Object VinDecoderLibrary::create()
{
    return Object(m_impl->create("Norvik"), Release{this});
}

void VinDecoderLibrary::Release::operator()(nk::Norvik* object) const
{
    // A null object, such as a failed create, is skipped instead of being passed to the library.
    if (object)
        library->m_impl->release(object);
}

} // namespace vk

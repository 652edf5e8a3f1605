#pragma once

#include <QByteArray>
#include <QString>

// File operations whose result is on the disk when they return: a crash (or a
// power failure) afterwards finds either the old state or the new one, never a
// file that is half written. Each throws vk::Error (err::FileAccess, err::DiskFull)
// naming the file when the system refuses.
namespace vk::durable {

// Flushes a file's content (and size) to the disk.
void syncFile(const QString& path);
// Flushes a folder's entries (created, renamed and removed names) to the disk.
void syncFolder(const QString& path);

// Writes bytes to path through a temporary file in tempFolder (on the same disk),
// with the given mode: after the call path holds either its old content or all of
// bytes, whatever happens.
void replaceFile(const QString& path, const QByteArray& bytes, unsigned mode, const QString& tempFolder);

// Copies a file to a new file (which must not exist) with the given mode, synced.
void copyFile(const QString& from, const QString& to, unsigned mode);

// Puts the content of from in place of to: from is copied to a temporary file in
// tempFolder with the given mode and renamed over to; from stays. Either the old or
// the new content is at to after a crash.
void copyOver(const QString& from, const QString& to, unsigned mode, const QString& tempFolder);

// Appends bytes to a file (created with the given mode when missing) and flushes
// them (fdatasync) before returning; a new file's folder is synced too.
void append(const QString& path, const QByteArray& bytes, unsigned mode);

// Removes a file (a missing file is no error) and syncs its folder.
void removeFile(const QString& path);

// Renames within one disk and syncs the folders of both names.
void rename(const QString& from, const QString& to);

} // namespace vk::durable

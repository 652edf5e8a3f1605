#pragma once

#include <QString>

namespace vk {
class AppContext;
}

namespace vk::server {

// frmObtain, "Certificate Block Request": a block of certificate numbers obtained by
// telephone. The user reads the administrator a site code made for the block; the
// administrator answers with the validation code that belongs to it, and only that
// code adds the block to the pool.
class BlockRequest {
public:
    explicit BlockRequest(AppContext& ctx) : m_ctx(ctx) {}

    // Form_Load: reads the account's corporate ID.
    void load();
    // "Certificate Block Request ... (User ID: 0000000123)".
    QString caption() const;
    // CorpID of the first "Finance Company" row, ten digits zero-filled; empty when
    // there is no row.
    const QString& userId() const { return m_userId; }

    // A block box on leaving: its leading number rounded down, without blanks
    // ("12a" -> "12", "12.7" -> "12", "" -> "0").
    static QString normalizeBlock(const QString& text);

    // Image1: a fresh site code for the block; empty (after a notice) when a box is empty.
    QString siteCode(const QString& start, const QString& end);
    const QString& currentSiteCode() const { return m_siteCode; }
    // "&Validate" is usable while there is a site code.
    bool canValidate() const { return !m_siteCode.trimmed().isEmpty(); }
    // A block box changed: the site code belonged to the old block.
    void clearSiteCode();

    // "&Validate": a wrong code is reported and changes nothing; the right one adds
    // the block (AddBlock) and clears the site code. True when the block was added.
    bool validate(const QString& code);

    // The validation code of a site code: the first eight bytes of
    // HMAC-SHA256(key, siteCode + "|" + start + "|" + end + "|" + userId) read as an
    // unsigned big-endian number, its last eight decimal digits (zero-filled). The
    // administrator's side computes the same with the same key (setting "Site Key").
    static QString validationCode(const QString& key, const QString& siteCode, const QString& start,
                                  const QString& end, const QString& userId);

private:
    AppContext& m_ctx;
    QString m_userId;
    QString m_siteCode;
    QString m_start;
    QString m_end;
};

} // namespace vk::server

#pragma once

#include "BureauProfile.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace vk {

class AppContext;

namespace credit {

// The credit inquiry report window (frmPrint over "credit.rep") that "&Print" opens
// modally after CreditSave. The print windows hook it in; without it "&Print"
// prints the viewer's text as it does without the template.
using CreditInquiryWindow = std::function<void(AppContext&)>;
void setCreditInquiryWindow(CreditInquiryWindow window);
bool hasCreditInquiryWindow();

// "Credit Bureau Request" (frmCredit): the profile the window is bound to, the
// checks and the request file of "&Send", the report file of "&View Report" and the
// window's settings. The window binds its boxes to profile() and forwards events.
class CreditRequest {
public:
    explicit CreditRequest(AppContext& ctx);

    // Load: "Auto Print" and the viewer's font from the settings.
    void load();
    // Set_Applicant: the customer's profile, found or created; then SetSpouse.
    void setApplicant(long long customerId);

    BureauProfile& profile() { return m_profile; }
    const BureauProfile& profile() const { return m_profile; }

    // SetSpouse: the spouse's frame is enabled for a joint request; the name of the
    // box that gets the focus ("txtFirst1" joint, "txtFirst0" individual).
    QString setSpouse(int bureauType);
    bool spouseEnabled() const { return m_profile.joint(); }
    // Update_Address: "<< 12 N. MAIN ST., Apt# 4, CITY, ST 12345 >>".
    QString addressPreview() const;

    bool autoPrint() const { return m_autoPrint; }
    void setAutoPrint(bool on) { m_autoPrint = on; }

    // "&Send". The checks with their messages, then the request file (owner-only)
    // and the external program. Returns the box that gets the focus after a refused
    // send ("chkBureau0", "txtFirst0", "txtStreetName", ...), empty otherwise.
    struct SendResult {
        bool written = false;   // the request file was written
        bool started = false;   // the external program was started
        QString focus;          // the box a check put the focus in
        QStringList fields;     // the record's fields (Social Security numbers in clear)
    };
    SendResult send();

    // The profile's report file and whether it exists.
    QString reportPath() const;
    bool reportExists() const;
    // "&View Report": the date line and the viewer's text; "No Credit Report Found!"
    // when there is no file.
    void viewReport();
    QString dateLine() const { return m_dateLine; }
    QString reportText() const { return m_reportText; }

    // Delete_Info (0 "Credit &Report Only", 1 "Pr&ofile && Report"). True when the
    // profile went too and the window closes.
    bool deleteInfo(int which);

    // CreditSave: the viewer's text, trimmed, as the stored report (CO_ID 1).
    void creditSave(const QString& viewerText);
    // "&Print": true when the credit inquiry window took it (after CreditSave); false
    // when the window prints the viewer's text itself.
    bool print(const QString& viewerText);

    // "&Dealer Agreement": opens dlragree.pdf, or says it is missing.
    void dealerAgreement();

    // The viewer's font of the settings (applied only when the name is not empty).
    struct Font {
        QString name;
        double size = 9;
        bool bold = false;
        bool italic = false;
    };
    const Font& font() const { return m_font; }
    void setFont(const Font& f) { m_font = f; }

    // Writes the bound profile (the window does so when it closes and before send).
    void saveProfile();
    // Closing: the profile, the font and "Auto Print".
    void close();

private:
    AppContext& m_ctx;
    BureauProfile m_profile;
    bool m_autoPrint = false;
    Font m_font;
    QString m_dateLine = QStringLiteral("File Date : N/A");
    QString m_reportText;
};

} // namespace credit
} // namespace vk

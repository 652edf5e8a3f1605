// Any bytes as a server reply body: the reader must neither crash nor read past
// what it was given, and a value it returns must come from the reply.
#include "server/SoapReply.h"

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray body(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    for (const char* method : {"WarrantySale", "SaleConfirmation"}) {
        const vk::server::SoapReply r = vk::server::SoapReply::parse(body, QLatin1String(method));
        for (const char* name : {"TransID", "ServerMSG", "ServerERRORNum", "Confirmed", "EndUserMSG"}) {
            const auto v = r.value(QLatin1String(name));
            if (v && !r.wellFormed())
                __builtin_trap();  // a reply that does not parse has no values
        }
    }
    return 0;
}

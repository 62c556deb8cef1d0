#pragma once

// The mobile broadband provider database (serviceproviders.xml of the
// Debian package mobile-broadband-provider-info): countries, their providers
// and each provider's plans, as far as a data connection needs them.
//
// A GSM/UMTS plan is one access point meant for internet use (access points
// only for MMS, WAP or initial attach are left out); a provider with a CDMA
// part gets one CDMA plan with its login and the usual packet-data number.
// Plain Qt Core, no widgets.

#include <QString>

#include <vector>

class QIODevice;

namespace tessaro {

struct TProviderPlan {
    QString name;      // in the requested language when the database has it
    bool cdma = false;
    QString apn;       // GSM/UMTS only
    QString userName;
    QString password;
    QString dialNumber;  // CDMA only
};

struct TNetworkCode {
    int mcc = -1;
    int mnc = -1;
    bool operator==(const TNetworkCode &) const = default;
};

struct TProvider {
    QString name;
    bool primary = false;  // the network's own operator, not a reseller on it
    std::vector<TNetworkCode> networks;
    std::vector<TProviderPlan> plans;
};

struct TProviderCountry {
    QString code;  // ISO 3166 alpha-2, lower case
    QString name;
    std::vector<TProvider> providers;
};

struct TProviderDatabase {
    std::vector<TProviderCountry> countries;  // sorted by name, only those with a usable plan
    QString error;                            // empty when the file was read
    bool Empty() const { return countries.empty(); }
};

// The number a CDMA modem dials for packet data.
inline constexpr const char *kCDMAPacketDataNumber = "#777";

// `language` is a two-letter code ("pl"); names in that language win.
TProviderDatabase ReadProviderDatabase(QIODevice &device, const QString &language);
TProviderDatabase LoadProviderDatabase(const QString &path, const QString &language);

// The installed database: $TESSARO_PROVIDER_DATABASE when set, else the path
// the build found.
QString ProviderDatabasePath();

}  // namespace tessaro

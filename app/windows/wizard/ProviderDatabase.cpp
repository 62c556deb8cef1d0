/*
 * Reads the provider XML with a streaming reader into countries, providers and plans, and keeps
 * only what a data connection can use. Countries with no kept provider are dropped, as are
 * providers with no plan or no name, and access points that are not for internet use or have no
 * APN. TNamePick chooses each name by language. A wrong root element or any XML error clears all
 * countries and sets an error with the line number; otherwise countries are sorted by locale
 * collation. LoadProviderDatabase wraps this around a file and prefixes the path to errors.
 */
#include "ProviderDatabase.h"

#include <QCollator>
#include <QFile>
#include <QXmlStreamReader>

#include <algorithm>
#include <optional>

namespace tessaro {

namespace {

// A <name> in the wanted language wins over the plain one, which wins over
// any other language.
class TNamePick {
public:
    explicit TNamePick(const QString &language) : language_(language) {}
    void Offer(const QString &text, const QString &lang)
    {
        // Rank 2 for the requested language, 1 for a name without xml:lang, 0 for any other
        // language; rank_ starts at -1 so even a foreign name is kept when nothing better comes.
        // Equal ranks keep the earlier text, and empty texts are ignored. E.g. with "pl",
        // <name>Orange</name> then <name xml:lang="pl">…</name> ends with the Polish one.
        const int rank = lang.isEmpty() ? 1 : (lang.compare(language_, Qt::CaseInsensitive) == 0 ? 2 : 0);
        if (!text.isEmpty() && rank > rank_) {
            rank_ = rank;
            name_ = text;
        }
    }
    QString Name() const { return name_; }

private:
    QString language_;
    QString name_;
    int rank_ = -1;
};

class TReader {
public:
    TReader(QIODevice &device, const QString &language) : xml_(&device), language_(language) {}

    TProviderDatabase Read()
    {
        TProviderDatabase database;
        // The first start element must be serviceproviders; top-level children other than country
        // are skipped whole.
        if (xml_.readNextStartElement() && xml_.name() == QLatin1String("serviceproviders")) {
            while (xml_.readNextStartElement()) {
                if (xml_.name() == QLatin1String("country")) {
                    TProviderCountry country = Country();
                    if (!country.providers.empty())
                        database.countries.push_back(std::move(country));
                } else {
                    xml_.skipCurrentElement();
                }
            }
        } else if (!xml_.hasError()) {
            // A wrong root without an XML error is turned into one so it takes the same error path
            // below.
            xml_.raiseError(QStringLiteral("not a provider database"));
        }
        if (xml_.hasError()) {
            // On any error the countries read so far are discarded, so a partly read file yields
            // an empty database, never a partial one.
            database.countries.clear();
            database.error = QStringLiteral("%1 (line %2)").arg(xml_.errorString()).arg(xml_.lineNumber());
            return database;
        }
        // QCollator with the default locale orders names as people expect; stable_sort keeps file
        // order for names that compare equal.
        QCollator collator;
        std::stable_sort(database.countries.begin(), database.countries.end(),
                         [&collator](const TProviderCountry &a, const TProviderCountry &b) {
                             return collator.compare(a.name, b.name) < 0;
                         });
        return database;
    }

private:
    // Reads the attribute of the current start element, so callers take it before readElementText
    // moves the reader to the end element.
    QString Lang() const { return xml_.attributes().value(QLatin1String("xml:lang")).toString(); }

    TProviderCountry Country()
    {
        TProviderCountry country;
        country.code = xml_.attributes().value(QLatin1String("code")).toString().toLower();
        TNamePick name(language_);
        while (xml_.readNextStartElement()) {
            if (xml_.name() == QLatin1String("name")) {
                const QString lang = Lang();
                name.Offer(xml_.readElementText().trimmed(), lang);
            } else if (xml_.name() == QLatin1String("provider")) {
                TProvider provider = Provider();
                if (!provider.plans.empty() && !provider.name.isEmpty())
                    country.providers.push_back(std::move(provider));
            } else {
                xml_.skipCurrentElement();
            }
        }
        // Without a usable name the country shows its code in upper case, e.g. "pl" becomes "PL".
        country.name = name.Name().isEmpty() ? country.code.toUpper() : name.Name();
        return country;
    }

    TProvider Provider()
    {
        TProvider provider;
        // Only the exact value "true" marks the provider as primary; a missing attribute or any
        // other text leaves it false.
        provider.primary = xml_.attributes().value(QLatin1String("primary")) == QLatin1String("true");
        TNamePick name(language_);
        while (xml_.readNextStartElement()) {
            if (xml_.name() == QLatin1String("name")) {
                const QString lang = Lang();
                name.Offer(xml_.readElementText().trimmed(), lang);
            } else if (xml_.name() == QLatin1String("gsm")) {
                // Gsm appends network codes and access-point plans straight into this provider,
                // while each cdma element adds exactly one plan.
                Gsm(provider);
            } else if (xml_.name() == QLatin1String("cdma")) {
                provider.plans.push_back(Cdma());
            } else {
                xml_.skipCurrentElement();
            }
        }
        provider.name = name.Name();
        return provider;
    }

    void Gsm(TProvider &provider)
    {
        while (xml_.readNextStartElement()) {
            if (xml_.name() == QLatin1String("network-id")) {
                // A network id is kept only when both mcc and mnc parse as integers;
                // skipCurrentElement is still needed to move past the element's end.
                bool mccOk = false, mncOk = false;
                const QXmlStreamAttributes a = xml_.attributes();
                const int mcc = a.value(QLatin1String("mcc")).toInt(&mccOk);
                const int mnc = a.value(QLatin1String("mnc")).toInt(&mncOk);
                if (mccOk && mncOk)
                    provider.networks.push_back({mcc, mnc});
                xml_.skipCurrentElement();
            } else if (xml_.name() == QLatin1String("apn")) {
                if (std::optional<TProviderPlan> plan = Apn())
                    provider.plans.push_back(std::move(*plan));
            } else {
                xml_.skipCurrentElement();
            }
        }
    }

    std::optional<TProviderPlan> Apn()
    {
        TProviderPlan plan;
        plan.apn = xml_.attributes().value(QLatin1String("value")).toString().trimmed();
        // An access point with no usage element counts as internet; with several, the last one
        // decides, e.g. type="mms" drops it.
        bool forInternet = true;
        TNamePick name(language_);
        while (xml_.readNextStartElement()) {
            const auto element = xml_.name();
            if (element == QLatin1String("usage")) {
                forInternet = xml_.attributes().value(QLatin1String("type")) == QLatin1String("internet");
                xml_.skipCurrentElement();
            } else if (element == QLatin1String("name")) {
                const QString lang = Lang();
                name.Offer(xml_.readElementText().trimmed(), lang);
            } else if (element == QLatin1String("username")) {
                plan.userName = xml_.readElementText().trimmed();
            } else if (element == QLatin1String("password")) {
                plan.password = xml_.readElementText().trimmed();
            } else {
                xml_.skipCurrentElement();
            }
        }
        // Dropped when not for internet or when the APN is empty; a plan without a name shows its
        // APN instead.
        if (!forInternet || plan.apn.isEmpty())
            return std::nullopt;
        plan.name = name.Name().isEmpty() ? plan.apn : name.Name();
        return plan;
    }

    TProviderPlan Cdma()
    {
        TProviderPlan plan;
        plan.cdma = true;
        // Every CDMA plan dials the fixed packet-data number; the database supplies only the login
        // and name.
        plan.dialNumber = QString::fromLatin1(kCDMAPacketDataNumber);
        TNamePick name(language_);
        while (xml_.readNextStartElement()) {
            const auto element = xml_.name();
            if (element == QLatin1String("name")) {
                const QString lang = Lang();
                name.Offer(xml_.readElementText().trimmed(), lang);
            } else if (element == QLatin1String("username")) {
                plan.userName = xml_.readElementText().trimmed();
            } else if (element == QLatin1String("password")) {
                plan.password = xml_.readElementText().trimmed();
            } else {
                xml_.skipCurrentElement();
            }
        }
        // A CDMA plan without a name is shown as "CDMA".
        plan.name = name.Name().isEmpty() ? QStringLiteral("CDMA") : name.Name();
        return plan;
    }

    QXmlStreamReader xml_;
    QString language_;
};

}  // namespace

TProviderDatabase ReadProviderDatabase(QIODevice &device, const QString &language)
{
    return TReader(device, language).Read();
}

TProviderDatabase LoadProviderDatabase(const QString &path, const QString &language)
{
    QFile file(path);
    // A file that cannot be opened gives no countries and an error of the form "path: reason".
    if (!file.open(QIODevice::ReadOnly)) {
        TProviderDatabase database;
        database.error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return database;
    }
    TProviderDatabase database = ReadProviderDatabase(file, language);
    // Parse errors get the path in front too, so every error names the file it came from.
    if (!database.error.isEmpty())
        database.error = path + QStringLiteral(": ") + database.error;
    return database;
}

QString ProviderDatabasePath()
{
    // A non-empty environment variable wins; an empty one counts as unset, and the build-time path
    // is used instead.
    const QByteArray overridden = qgetenv("TESSARO_PROVIDER_DATABASE");
    if (!overridden.isEmpty())
        return QString::fromLocal8Bit(overridden);
    return QStringLiteral(TESSARO_PROVIDER_DATABASE_PATH);
}

}  // namespace tessaro

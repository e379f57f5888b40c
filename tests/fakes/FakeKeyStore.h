#pragma once

#include "platform/registry/KeyStore.h"

#include <QString>

#include <map>
#include <set>
#include <utility>
#include <vector>

namespace vistrel::test {

// Keys and values in memory, compared without regard to case like the real store; records every
// write and removal. `writeFails` makes every change fail.
class FakeKeyStore : public KeyStore
{
public:
    struct Write
    {
        QString subKey;
        QString name;
        QString data;
    };

    std::set<QString> keys{QString(), QStringLiteral("control panel"), QStringLiteral("control panel\\desktop")};
    std::map<std::pair<QString, QString>, QString> values; // (lower-case key, lower-case name) -> data
    std::vector<Write> writes;
    bool writeFails = false;
    // What lastFailure() says while writes fail.
    QString failureReason;

    bool keyExists(RootKey root, const QString& subKey) const override
    {
        return root == RootKey::CurrentUser && keys.count(subKey.toLower()) != 0;
    }
    std::optional<QString> readValue(RootKey root, const QString& subKey, const QString& name) const override
    {
        if (!keyExists(root, subKey)) {
            return std::nullopt;
        }
        const auto it = values.find({subKey.toLower(), name.toLower()});
        return it == values.end() ? std::nullopt : std::optional<QString>(it->second);
    }
    bool writeValue(RootKey root, const QString& subKey, const QString& name, const QString& data) override
    {
        if (writeFails || !keyExists(root, subKey)) {
            return false;
        }
        writes.push_back({subKey, name, data});
        values[{subKey.toLower(), name.toLower()}] = data;
        return true;
    }
    bool createKey(RootKey root, const QString& subKey) override
    {
        if (writeFails || root != RootKey::CurrentUser) {
            return false;
        }
        keys.insert(subKey.toLower());
        return true;
    }
    bool deleteValue(RootKey root, const QString& subKey, const QString& name) override
    {
        if (writeFails || !keyExists(root, subKey)) {
            return false;
        }
        return values.erase({subKey.toLower(), name.toLower()}) != 0;
    }

    QString lastFailure() const override { return writeFails ? failureReason : QString(); }

    // The value as the desktop key holds it, or empty text.
    QString desktopValue(const QString& name) const
    {
        return readValue(RootKey::CurrentUser, QStringLiteral("Control Panel\\desktop"), name).value_or(QString());
    }
};

} // namespace vistrel::test

#include "General.h"

namespace vistrel {

namespace {

// A read goes through a buffer of 255 bytes that must also hold the terminating NUL.
constexpr qsizetype kReadBufferBytes = 255;

const QString kError = QStringLiteral("Error");

} // namespace

General::General(KeyStore& keys, std::function<void(const QString& message)> reportFormat)
    : m_keys(keys), m_reportFormat(std::move(reportFormat))
{}

RootKey General::GetRootKey(const QString& rootName)
{
    if (rootName == QLatin1String("HKEY_LOCAL_MACHINE")) {
        return RootKey::LocalMachine;
    }
    if (rootName == QLatin1String("HKEY_CURRENT_USER")) {
        return RootKey::CurrentUser;
    }
    return RootKey::None;
}

RootKey General::SplitKeyPath(QString& keyPath)
{
    if (!keyPath.startsWith(QLatin1String("HKEY_")) || keyPath.endsWith(QLatin1Char('\\'))) {
        if (m_reportFormat) {
            m_reportFormat(QStringLiteral("Incorrect Format:\n\n") + keyPath);
        }
        return RootKey::None;
    }
    const qsizetype slash = keyPath.indexOf(QLatin1Char('\\'));
    if (slash < 0) {
        const RootKey root = GetRootKey(keyPath);
        keyPath.clear();
        return root;
    }
    const RootKey root = GetRootKey(keyPath.left(slash));
    keyPath = keyPath.mid(slash + 1);
    return root;
}

std::optional<QString> General::ReadRegValue(const QString& keyPath, const QString& valueName)
{
    QString subKey = keyPath;
    const RootKey root = SplitKeyPath(subKey);
    if (root == RootKey::None) {
        return std::nullopt;
    }
    if (!m_keys.keyExists(root, subKey)) {
        return kError;
    }
    const auto value = m_keys.readValue(root, subKey, valueName);
    if (!value || value->toUtf8().size() + 1 > kReadBufferBytes) {
        return kError;
    }
    // The buffer is prefilled with blanks and trimmed around the terminating NUL, so blanks in
    // front of the text go and blanks behind it stay.
    qsizetype first = 0;
    while (first < value->size() && value->at(first) == QLatin1Char(' ')) {
        ++first;
    }
    return value->mid(first);
}

QString General::WriteRegValue(const QString& keyPath, const QString& valueName, const QString& data)
{
    QString subKey = keyPath;
    const RootKey root = SplitKeyPath(subKey);
    if (root == RootKey::None) {
        return QStringLiteral("Incorrect Format: ") + keyPath;
    }
    if (!m_keys.keyExists(root, subKey)) {
        return QStringLiteral("The key %1 does not exist.").arg(keyPath);
    }
    if (m_keys.writeValue(root, subKey, valueName, data)) {
        return {};
    }
    const QString reason = m_keys.lastFailure();
    return reason.isEmpty() ? QStringLiteral("The value %1 of the key %2 could not be written.").arg(valueName, keyPath)
                            : reason;
}

QString General::DeleteRegValue(RootKey root, const QString& subKey, const QString& valueName)
{
    // A key that neither is there nor can be made holds no value: nothing is left to remove.
    if (!m_keys.createKey(root, subKey) && !m_keys.keyExists(root, subKey)) {
        return {};
    }
    // False also when there was no such value: only a value still there is a failure.
    if (m_keys.deleteValue(root, subKey, valueName) || !m_keys.readValue(root, subKey, valueName)) {
        return {};
    }
    const QString reason = m_keys.lastFailure();
    return reason.isEmpty() ? QStringLiteral("The value %1 of the key %2 could not be removed.").arg(valueName, subKey)
                            : reason;
}

} // namespace vistrel

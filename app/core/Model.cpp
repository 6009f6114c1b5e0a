/*
 * Translates panes and catalogue rule members from their text form into the model's records, with
 * paneKey holding the pane names.
 */
#include "app/core/Model.h"

namespace zorvi {

QString paneKey(Pane pane) {
    switch (pane) {
    case Pane::Html: return QStringLiteral("html");
    case Pane::Css: return QStringLiteral("css");
    case Pane::Js: return QStringLiteral("js");
    }
    return {};
}

std::optional<Pane> paneFromKey(QStringView key) {
    // Searching through paneKey keeps both directions in step. The match is exact, so "HTML" names
    // no pane.
    for (Pane pane : allPanes)
        if (key == paneKey(pane))
            return pane;
    return std::nullopt;
}

ValidationRule ruleFromMembers(const QMap<QString, QString> &members) {
    const auto member = [&](const char *key, const QString &fallback) {
        // Only a missing member gets the fallback; one that is present but empty stays empty.
        const auto it = members.constFind(QLatin1String(key));
        return it == members.constEnd() ? fallback : *it;
    };
    ValidationRule rule;
    rule.label = member("label", QStringLiteral("Zkontrolovat zadání"));
    rule.pane = paneFromKey(member("source", QString()));
    rule.pattern = member("pattern", QStringLiteral("(?!)"));
    return rule;
}

} // namespace zorvi

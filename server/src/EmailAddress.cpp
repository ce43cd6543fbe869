#include "EmailAddress.hpp"

#include <QChar>
#include <QString>
#include <QUrl>

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <algorithm>

namespace zarid {

namespace {

// Shown as nothing, or as a blank that is not a space: the same address to
// a reader, another one to a comparison.
bool invisible(char32_t c) {
    switch (QChar::category(c)) {
    case QChar::Other_Format:
    case QChar::Other_Control:
    case QChar::Other_Surrogate:
        return true;
    default:
        break;
    }
    // Default-ignorable code points outside the format category: combining
    // grapheme joiner, Hangul fillers, Mongolian and other variation selectors.
    return c == 0x034F || c == 0x115F || c == 0x1160 || c == 0x3164 || c == 0xFFA0 || (c >= 0x180B && c <= 0x180F) ||
           (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xE0100 && c <= 0xE01EF);
}

// Full case folding: a letter may fold to several ("ß" to "ss", "ﬁ" to
// "fi"), where QString's folding keeps one letter for one.
QString foldCase(const QString& text) {
    if (text.isEmpty()) return text;
    auto source = reinterpret_cast<const UChar*>(text.utf16());
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = u_strFoldCase(nullptr, 0, source, static_cast<int32_t>(text.size()), U_FOLD_CASE_DEFAULT, &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return text.toCaseFolded();
    QString folded(length, Qt::Uninitialized);
    status = U_ZERO_ERROR;
    u_strFoldCase(reinterpret_cast<UChar*>(folded.data()), length, source, static_cast<int32_t>(text.size()), U_FOLD_CASE_DEFAULT,
                  &status);
    return U_FAILURE(status) ? text.toCaseFolded() : folded;
}

bool ascii(const QString& text) {
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

} // namespace

std::optional<EmailForms> emailForms(const std::string& typed) {
    // (Decoding drops a byte order mark at the start: looked for first.)
    if (typed.rfind("\xEF\xBB\xBF", 0) == 0) return std::nullopt;
    QString text = QString::fromStdString(typed);
    for (char32_t c : text.toUcs4())
        if (invisible(c)) return std::nullopt;
    text = text.normalized(QString::NormalizationForm_KC);
    qsizetype at = text.lastIndexOf(u'@');
    if (at <= 0 || at + 1 >= text.size()) return std::nullopt;
    QString local = text.left(at);
    QString domain = text.mid(at + 1);
    // A domain written with its root's dot is the same domain.
    if (domain.endsWith(u'.') && domain.size() > 1) domain.chop(1);
    // IDNA maps the domain (case, compatibility forms, ideographic full
    // stops) and writes it in ASCII; an ASCII domain it refuses (an
    // underscore, an address literal) is kept as it was, in lower case.
    QByteArray ace = QUrl::toAce(domain);
    if (ace.isEmpty()) {
        if (!ascii(domain)) return std::nullopt;
        ace = domain.toLatin1();
    }
    EmailForms forms;
    forms.stored = text.toLower().toStdString();
    forms.key = (foldCase(local).normalized(QString::NormalizationForm_KC) + u'@' + QString::fromLatin1(ace).toLower())
                    .toStdString();
    return forms;
}

} // namespace zarid

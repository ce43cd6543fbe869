#pragma once
// E-mail addresses as accounts tell them apart: one mailbox is one account,
// however its address is written (letter case in any script, compatibility
// forms such as full-width letters, a domain in Unicode or in its ASCII
// form), and an address with invisible characters is no address.
#include <optional>
#include <string>

namespace zarid {

struct EmailForms {
    // What is kept with the account and mailed to: the Unicode compatibility
    // form (NFKC), in lower case.
    std::string stored;
    // What accounts are told apart by: NFKC, fully case folded ("straße"
    // and "STRASSE" are one), the domain in IDNA's ASCII form without a
    // trailing dot.
    std::string key;
};

// The forms of a typed address; nothing when it holds invisible characters
// (format characters such as zero-width ones, controls, other default
// ignorables), has no "@" with something on both sides, or has a non-ASCII
// domain IDNA refuses.
std::optional<EmailForms> emailForms(const std::string& typed);

} // namespace zarid

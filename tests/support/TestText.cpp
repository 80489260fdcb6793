/*
 * Converts Qt text lists, byte arrays and address lists into standard strings, so that gmock
 * matchers can compare decoder output and failures print readably.
 */
#include "tests/support/TestText.h"

namespace korvane::test_support {

std::vector<std::string> Strings(const QStringList& AList) {
    std::vector<std::string> out;
    out.reserve(static_cast<size_t>(AList.size()));
    for (const QString& s : AList) out.push_back(s.toStdString());
    return out;
}

std::string Printable(const QByteArray& ABytes) {
    static const char* kHex = "0123456789ABCDEF";
    std::string out;
    for (char c : ABytes) {
        // The unsigned cast lets bytes of 0x80 and above compare correctly and index the hex
        // table. For example, 0xC3 becomes "\xC3".
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u < 0x7F && u != '\\') {
            out += c;
        } else {
            out += "\\x";
            out += kHex[u >> 4];
            out += kHex[u & 15];
        }
    }
    return out;
}

// Each pair holds the address first and the name second, both as UTF-8.
AddressPairs ItemsOf(const mime::TIdEMailAddressList& AList) {
    AddressPairs result;
    for (int i = 0; i < AList.Count(); ++i) {
        result.emplace_back(AList.Items(i).Address().toStdString(),
                            AList.Items(i).Name().toStdString());
    }
    return result;
}

}  // namespace korvane::test_support

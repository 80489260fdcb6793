// Small conversions that let tests compare decoder output with gmock matchers and print bytes.
#pragma once

#include <QByteArray>
#include <QStringList>
#include <string>
#include <utility>
#include <vector>

#include "mime/IdEMailAddress.h"

namespace korvane::test_support {

// Each text as UTF-8, in order.
std::vector<std::string> Strings(const QStringList& AList);

// Bytes as readable text: printable ASCII as it is, every other byte (and "\") as \xHH.
std::string Printable(const QByteArray& ABytes);

// (address, name) of every item of a list, as UTF-8.
using AddressPairs = std::vector<std::pair<std::string, std::string>>;
AddressPairs ItemsOf(const mime::TIdEMailAddressList& AList);

}  // namespace korvane::test_support

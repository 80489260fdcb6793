// The decoder's exception family and the basic types every decoder unit shares.
//
// Streams are Qt I/O devices: a `QFile` for files, a `QBuffer` for memory. A unit that takes a
// stream takes a `QIODevice&` (or `QIODevice*` where "none" is allowed) and never owns it.
#pragma once

#include <QByteArray>
#include <QString>

#include "common/Exception.h"

namespace korvane::mime {

// Raw bytes.
using TIdBytes = QByteArray;

class EIdException : public korvane::Exception {
public:
    using korvane::Exception::Exception;
};

// Each unit derives the exceptions it raises from EIdException in its own header, with the fixed
// text as a named constant beside the class.

}  // namespace korvane::mime

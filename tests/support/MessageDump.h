// A readable, stable text form of a decoded message, for golden files of whole-message tests.
//
// The dump lists the message's key fields (subject, addresses, date, content fields), its body
// lines, and each part in order with its kind, parent, content fields, file name and content: the
// lines of a text part, the decoded size and a SHA-256 prefix of an attachment's stored bytes.
// Characters outside printable ASCII are written as \xNN or \uNNNN escapes, so a golden file is
// plain ASCII and a stray CR or NUL in decoded text shows up in a diff.
#pragma once

#include <QByteArray>
#include <QString>

namespace korvane::mime {
class TIdMessage;
class TIdAttachment;
}  // namespace korvane::mime

namespace korvane::test_support {

// The dump of AMsg; reads every accessor the dump shows (attachments through SaveToStream).
QString DumpMessage(const mime::TIdMessage& AMsg);

// The bytes an attachment holds, read through SaveToStream.
QByteArray AttachmentBytes(mime::TIdAttachment& AAttachment);

// AText with every character outside printable ASCII (and the backslash) escaped.
QString EscapeForDump(const QString& AText);

// Compares ADump with the golden file AGoldenPath. With the environment variable
// KORVANE_UPDATE_GOLDENS=1 the golden file is (re)written instead and the comparison passes.
// Returns an empty text on success, otherwise a description of the first difference.
QString CompareWithGolden(const QString& ADump, const QString& AGoldenPath);

}  // namespace korvane::test_support

// The readable text of an HTML document, for the search index: what a reader sees, without tags,
// scripts, style sheets or the document head. Parsed with libxml2's HTML parser, which recovers
// from broken markup the way browsers do and decodes character references.
//
// Thread-safe: any number of threads may convert at once.
#pragma once

#include <QString>
#include <QStringView>

namespace korvane::searchindex {

// The text of AHtml (already decoded to characters; a charset the document declares is ignored).
// Block elements, line breaks and table cells separate words; white space is collapsed to one
// space, or one line break where the run held one; the result is trimmed. Never raises: text the
// parser cannot make sense of gives what it recovered, possibly nothing.
QString HtmlToText(QStringView AHtml);

}  // namespace korvane::searchindex

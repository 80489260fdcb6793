#include "searchindex/HtmlText.h"

#include <libxml/HTMLparser.h>
#include <libxml/parser.h>

#include <QByteArray>
#include <cstring>
#include <mutex>

namespace korvane::searchindex {

namespace {

// libxml2 sets up its global state once, before any thread parses.
void InitLibxml() {
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
}

bool NameIs(const xmlNode* ANode, const char* AName) {
    return ANode->name != nullptr &&
           xmlStrcasecmp(ANode->name, reinterpret_cast<const xmlChar*>(AName)) == 0;
}

// Elements whose content a reader never sees.
bool IsHidden(const xmlNode* ANode) {
    for (const char* name : {"script", "style", "head", "template", "noscript", "object"}) {
        if (NameIs(ANode, name)) return true;
    }
    return false;
}

// Elements that start a new line (or a new cell) in a browser, so words on either side stay apart.
bool BreaksText(const xmlNode* ANode) {
    static const char* const kBlocks[] = {
        "address", "article", "aside", "blockquote", "br", "caption", "center", "dd",
        "details", "div", "dl", "dt", "fieldset", "figcaption", "figure", "footer",
        "form", "h1", "h2", "h3", "h4", "h5", "h6", "header", "hr", "li", "main", "nav",
        "ol", "option", "p", "pre", "section", "summary", "table", "td", "th", "tr", "ul",
        "body", "html", "img", "input", "select", "textarea", "title", "button"};
    for (const char* name : kBlocks) {
        if (NameIs(ANode, name)) return true;
    }
    return false;
}

// Collects text, collapsing white space as it goes: a run of white space becomes one line break
// when it held one (or came from an element boundary), else one space.
class TextSink {
public:
    void Text(const char* AUtf8) {
        const QString text = QString::fromUtf8(AUtf8, static_cast<qsizetype>(std::strlen(AUtf8)));
        for (const QChar c : text) {
            if (c.isSpace()) {
                FPending = FPending == Pending::Line || c == u'\n' || c == u'\r' ? Pending::Line
                                                                                 : Pending::Space;
            } else {
                Flush();
                FText += c;
            }
        }
    }
    void Break() { FPending = Pending::Line; }
    QString Take() { return std::move(FText); }

private:
    enum class Pending { None, Space, Line };
    void Flush() {
        if (FPending != Pending::None && !FText.isEmpty()) {
            FText += FPending == Pending::Line ? u'\n' : u' ';
        }
        FPending = Pending::None;
    }
    QString FText;
    Pending FPending = Pending::None;
};

}  // namespace

QString HtmlToText(QStringView AHtml) {
    if (AHtml.isEmpty()) return {};
    InitLibxml();
    const QByteArray utf8 = AHtml.toUtf8();
    // XML_PARSE_HUGE lifts the nesting limit of 256, beyond which the parser drops the text of
    // a long HTML reply chain (each reply nests a quote); the tree walk below needs no stack.
    htmlDocPtr doc = htmlReadMemory(utf8.constData(), static_cast<int>(utf8.size()), nullptr,
                                    "UTF-8",
                                    HTML_PARSE_RECOVER | HTML_PARSE_NOERROR |
                                        HTML_PARSE_NOWARNING | HTML_PARSE_NONET | XML_PARSE_HUGE);
    if (doc == nullptr) return {};
    TextSink sink;
    // Walked without recursion: a deeply nested document must not exhaust the stack.
    xmlNode* node = xmlDocGetRootElement(doc);
    while (node != nullptr) {
        bool descend = false;
        if (node->type == XML_ELEMENT_NODE) {
            if (!IsHidden(node)) {
                if (BreaksText(node)) sink.Break();
                descend = node->children != nullptr;
            }
        } else if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
            if (node->content != nullptr) sink.Text(reinterpret_cast<const char*>(node->content));
        }
        if (descend) {
            node = node->children;
            continue;
        }
        // Up to the next sibling, closing every element left on the way.
        while (node != nullptr && node->next == nullptr) {
            node = node->parent;
            if (node == nullptr || node->type == XML_DOCUMENT_NODE ||
                node->type == XML_HTML_DOCUMENT_NODE) {
                node = nullptr;
                break;
            }
            if (node->type == XML_ELEMENT_NODE && BreaksText(node)) sink.Break();
        }
        if (node != nullptr) {
            if (node->type == XML_ELEMENT_NODE && BreaksText(node)) sink.Break();
            node = node->next;
        }
    }
    xmlFreeDoc(doc);
    return sink.Take();
}

}  // namespace korvane::searchindex

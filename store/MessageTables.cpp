/*
 * Builds the field lists of the message and attachment tables and constructs both tables over
 * them. Each named Field accessor is bound by field name to its own table, and the filter locale
 * is set last, once the table and all its fields exist.
 */
#include "store/MessageTables.h"

namespace korvane::store {

std::vector<FieldDef> CdsMensFields() {
    return {
        {QStringLiteral("ID"), FieldType::Integer, 0},
        {QStringLiteral("From"), FieldType::WideText, 255},
        {QStringLiteral("dataenvio"), FieldType::AnsiText, 50},
        {QStringLiteral("assunto"), FieldType::WideText, 255},
        {QStringLiteral("para"), FieldType::WideText, 255},
        {QStringLiteral("tamanho"), FieldType::AnsiText, 20},
        {QStringLiteral("anexo"), FieldType::Integer, 0},
    };
}

std::vector<FieldDef> CdsAnexosFields() {
    return {
        {QStringLiteral("ID"), FieldType::Integer, 0},
        {QStringLiteral("arquivo"), FieldType::WideText, 255},
    };
}

CdsMens::CdsMens(FilterLocale ALocale)
    : Table(QString::fromLatin1(kCdsMensName), CdsMensFields()),
      cds_mensID(*this, QStringLiteral("ID")),
      cds_mensFrom(*this, QStringLiteral("From")),
      cds_mensdataenvio(*this, QStringLiteral("dataenvio")),
      cds_mensassunto(*this, QStringLiteral("assunto")),
      cds_menspara(*this, QStringLiteral("para")),
      cds_menstamanho(*this, QStringLiteral("tamanho")),
      cds_mensanexo(*this, QStringLiteral("anexo")) {
    // The locale is applied only after the base table and every accessor have been built. When the
    // table is not filtered, SetFilterLocale just stores the locale and rebuilds nothing.
    SetFilterLocale(std::move(ALocale));
}

CdsAnexos::CdsAnexos(FilterLocale ALocale)
    : Table(QString::fromLatin1(kCdsAnexosName), CdsAnexosFields()),
      cds_anexosID(*this, QStringLiteral("ID")),
      cds_anexosarquivo(*this, QStringLiteral("arquivo")) {
    // The attachment table sets its locale last in the same way, so both tables compare filter
    // texts under the locale they were given.
    SetFilterLocale(std::move(ALocale));
}

}  // namespace korvane::store

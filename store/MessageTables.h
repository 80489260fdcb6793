// The two tables of the program: the message table `cds_mens` (one row per stored message) and
// the attachment table `cds_anexos` (one row per extracted attachment). Each is created open and
// empty with its fields, and carries one accessor per field named after the table and the field.
#pragma once

#include <vector>

#include "store/Table.h"

namespace korvane::store {

inline constexpr char kCdsMensName[] = "cds_mens";
inline constexpr char kCdsAnexosName[] = "cds_anexos";
// File names of the two tables in the program folder.
inline constexpr char kCdsMensFileName[] = "cds_mens.cds";
inline constexpr char kCdsAnexosFileName[] = "cds_anexos.cds";

// ID int, From wide 255, dataenvio 8-bit 50, assunto wide 255, para wide 255, tamanho 8-bit 20,
// anexo int.
std::vector<FieldDef> CdsMensFields();
// ID int, arquivo wide 255 (wide, so that an attachment name outside the ANSI code page keeps
// the characters the saved file's name has).
std::vector<FieldDef> CdsAnexosFields();

class CdsMens : public Table {
public:
    explicit CdsMens(FilterLocale ALocale = {});

    Field cds_mensID;
    Field cds_mensFrom;
    Field cds_mensdataenvio;
    Field cds_mensassunto;
    Field cds_menspara;
    Field cds_menstamanho;
    Field cds_mensanexo;
};

class CdsAnexos : public Table {
public:
    explicit CdsAnexos(FilterLocale ALocale = {});

    Field cds_anexosID;
    Field cds_anexosarquivo;
};

}  // namespace korvane::store

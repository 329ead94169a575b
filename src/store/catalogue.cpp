/*
 * Holds the structure of a company's books as data and turns it into file names. The table list is
 * built once, on first use, and then only read; lookups return pointers into it. Creating,
 * opening, re-indexing and upgrading look a table up by prefix, take its fields and tags from the
 * entry, and form its path from the prefix and the company code. The re-index order is a separate
 * list whose names must match prefixes in the table list. The company list stands apart, because
 * its file belongs to no single company.
 */
#include "store/catalogue.h"

#include <cctype>
#include <cstdio>

namespace bahi {

using engine::FieldDef;

namespace {

// The four helpers fill name, type, width and decimals in that order. The width of a numeric field
// is its whole width, so N("TAXRATE", 5, 2) holds at most 99.99.
FieldDef C(const char* n, int len) { return {n, 'C', len, 0}; }
FieldDef N(const char* n, int len, int dec = 0) { return {n, 'N', len, dec}; }
FieldDef D(const char* n) { return {n, 'D', 8, 0}; }
// The ten bytes in the record only refer to the text, which is kept in the table's .FPT file.
FieldDef M(const char* n) { return {n, 'M', 10, 0}; }

// The order of the entries is the order of opening and creation, and the order of an entry's tags
// gives their order numbers. A field added here reaches existing files only if an upgrade rule
// detects its absence, since OPEN_ passes over a missing field and a different width but refuses a
// changed type. A key changed under the same tag name is not noticed at opening, where only tag
// names are compared; it needs a re-index.
std::vector<TableSpec> build() {
  std::vector<TableSpec> t;
  // Has no tags, so it gets no index file and opens in natural order. TERM must stay at least 100
  // wide: the upgrade rule calls anything narrower out of date, and would rebuild the table on
  // every run.
  t.push_back({"PARAM", "Param", "",
               {C("SPEC", 40), N("VAL1", 5), C("VAL2", 5), C("VAL3", 5), C("TERM", 100)},
               {},
               ""});
  // CRET_ makes this table without its index, and the tags first appear at a re-index. The default
  // tag is therefore empty; naming one would make OPEN_ ask for a tag a new company does not have.
  t.push_back({"MACRO", "Macro", "", {C("KMACRO", 150), N("SHKEY", 10)}, {{"ShKey", "ShKey"}, {"KMacro", "KMacro"}},
               "Macro File"});
  // GRPNO is text, so a subgroup sorts straight after its parent: "15", "151", "152", then "21".
  // The group template GROUP.DBF is created from these same fields.
  t.push_back({"GROUP", "Group", "GrpNo",
               {C("GRPNO", 3), C("GRPDESC", 30), C("CHILDFLAG", 1), N("TOTAC", 5), N("GRPTOT", 14, 2),
                N("GRPOP", 14, 2), N("PREGRPTOT", 14, 2)},
               {{"GrpNo", "GrpNo"}, {"GrpDesc", "UPPER (GrpDesc)"}},
               "Group Master"});
  t.push_back({"ACMST", "Acmast", "AcCode",
               {C("ACCODE", 5),     C("ACNAME", 40),    C("AREACODE", 5),   C("GRPNO", 3),       N("YROPBAL", 14, 2),
                N("PREYRBAL", 14, 2), N("CURBAL", 14, 2), C("ADD1", 40),     C("ADD2", 40),       C("CITY", 40),
                C("TELE1", 10),     C("TELE2", 10),     C("TELE3", 10),     C("MOBILE", 10),     C("EMAIL", 30),
                C("ST_VATNO", 11),  D("ST_VATDT"),      C("CSTNO", 11),     D("CSTDT"),          C("PAN", 10),
                C("SERTAXNO", 15),  C("SALFLAG", 1),    C("PURFLAG", 1),    C("SALRETFLAG", 1),  N("RATE", 6, 2),
                N("BANKCODE", 4)},
               {{"AcCode", "AcCode"}, {"AcName", "AcName"}, {"GrpNo", "GrpNo+AcName"}},
               "Account Master"});
  t.push_back({"AREA", "Area", "AreaCode", {C("AREACODE", 5), C("AREANAME", 30)},
               {{"AreaCode", "AreaCode"}, {"AreaName", "AreaName"}}, "Area Master"});
  t.push_back({"TAX", "Tax", "TaxNo",
               {C("TAXTYPE", 1), C("TAXNO", 5), C("TAXNAME", 10), N("TAXRATE", 5, 2), C("FORM", 1), C("FORMNAME", 10)},
               {{"TaxNo", "TaxNo"}, {"TaxName", "TaxName"}, {"TaxType", "TaxType+TaxName"}},
               "Tax Master"});
  t.push_back({"ITGRP", "ItGrp", "ItmGrpCode", {C("ITMGRPCODE", 5), C("ITMGRPNAME", 30), C("PURCHAC", 5), C("SALESAC", 5)},
               {{"ItmGrpCode", "ItmGrpCode"}, {"ItmGrpName", "ItmGrpName"}}, "Item Group Master"});
  t.push_back({"ITEM", "Item", "ItemCode",
               {C("ITEMCODE", 5), C("PARTCODE", 20), C("ITEMNAME", 40), C("ITMGRPCODE", 5), C("HSNCODE", 10),
                C("UNIT", 5), C("UNIT2", 5), N("OPQTY", 14, 3), N("CLQTY", 14, 3), N("OPRATE", 14, 2),
                N("CLRATE", 14, 2), N("SALERATE", 14, 2), N("PURCRATE", 14, 2), C("VTAXNO", 5), C("OTAXNO", 5),
                C("STOCKFLAG", 1)},
               {{"ItemCode", "ItemCode"}, {"ItemName", "ItemName"}, {"ItmGrpCode", "ItmGrpCode+ItemName"}},
               "Item Master"});
  t.push_back({"GODWN", "Godwn", "GodwnCode", {C("GODWNCODE", 4), C("GODWNNAME", 20)},
               {{"GodwnCode", "GodwnCode"}, {"GodwnName", "GodwnName"}}, "Godown Master"});
  // The tag is named after the item alone, but its key adds the godown, so an item's rows stand
  // together in godown order.
  t.push_back({"ITMOP", "ItmOp", "ItemCode", {C("ITEMCODE", 5), C("GODWNCODE", 4), N("OPQTY", 14, 3)},
               {{"ItemCode", "ItemCode+GodwnCode"}}, "Item Opening Master"});
  // Dtos gives year, month and day as eight digits, and Str pads the number on the left, so text
  // order is also date and number order: voucher 9 becomes "  9" and sorts before " 10". The width
  // in Str must match the field's width of 3. The default tag VNo is second in the list, so it has
  // order number 2.
  t.push_back({"LEGER", "Ledger", "VNo",
               {C("BOOK", 1), D("VDATE"), N("VNO", 3), C("ACT1", 5), C("ACT2", 5), C("DRCR", 1), N("AMOUNT", 14, 2),
                N("BALANCE", 14, 2), D("CLDATE"), N("ADJAMT", 14, 2), N("BALAMT", 14, 2), N("BALQTY", 14, 3)},
               {{"Act1", "Act1+Dtos(VDate)+Str(VNo,3)"},
                {"VNo", "BOOK+Dtos(VDate)+Str(VNo,3)"},
                {"Act2", "Act2+Dtos(VDate)+Str(VNo,3)"},
                {"CLDATE", "Act1+Dtos(CLDATE)+Str(VNO,3)"},
                {"Act1Drcr", "Act1+DrCr"},
                {"VDate", "Dtos(VDate)"},
                {"DrCr", "DrCr+Act1+Dtos(VDate)+Str(VNo,3)"}},
               "Ledger File"});
  // Tag names are local to a table: VDate starts with the item code here, but is the date alone in
  // LEGER. Under SrNo, the rows of a voucher come by item code first and by serial number only
  // within the same item.
  t.push_back({"ITMTR", "ItmTr", "VNo",
               {C("BOOK", 1), D("VDATE"), N("VNO", 3), N("SRNO", 4), C("ITEMCODE", 5), N("QTY", 14, 3),
                N("KGQTY", 14, 3), C("RATETYPE", 1), N("RATE", 14, 3), N("NET", 14, 2), C("TAXNO", 5),
                N("TAXRATE", 5, 2), N("TAXAMT", 14, 2), N("AMOUNT", 14, 2), N("DISCRATE", 6, 2), N("DISCOUNT", 14, 2),
                N("BALANCE", 14, 3), C("PMFLAG", 1), C("REMARKS", 40), C("BILLNO", 10), D("BILLDT"), N("TOTAMT", 14, 2)},
               {{"VNo", "BOOK+Dtos(VDate)+Str(VNo,3)"},
                {"ItemCode", "ItemCode+PMFlag"},
                {"ItemDate", "BOOK+ItemCode+Dtos(VDate)+Str(VNo,3)"},
                {"VDate", "ItemCode+Dtos(VDate)+Str(VNo,3)+Book"},
                {"DateItem", "Dtos(VDate)+ItemCode"},
                {"DateNo", "Dtos(VDate)+Str(VNo,3)"},
                {"SrNo", "BOOK+Dtos(VDate)+Str(VNo,3)+ItemCode+Str(SrNo,4)"},
                {"TaxDate", "TaxNo+Dtos(VDate)"}},
               "Item Transaction File"});
  t.push_back({"RPDEE", "RPDee", "VNo",
               {C("BOOK", 1), D("VDATE"), N("VNO", 3), C("DOCSERIES", 1), N("DOCNO", 5), C("BANKCASH", 5),
                C("ACCODE", 5), N("AMOUNT", 14, 2), C("DRCR", 1), N("CHEQUENO", 15), C("BANKNAME", 30), C("OSFLAG", 1),
                N("CREDIT", 3), C("CHQPARTY", 40)},
               {{"VNo", "BOOK+Dtos(VDate)+Str(VNo,3)"},
                {"DocNo", "Book+DocSeries+Str(DocNo,5)"},
                {"ChequeNo", "Book+BankCash+Str(ChequeNo,15)"},
                {"BookCheque", "Book+BankCash"}},
               "Receipt/Payment File"});
  // NARRATION is the only memo field in the catalogue, so this is the one table with an .FPT file.
  t.push_back({"REMRK", "Remark", "VNo", {C("BOOK", 1), D("VDATE"), N("VNO", 3), M("NARRATION")},
               {{"VNo", "BOOK+Dtos(VDate)+Str(VNo,3)"}}, "Remarks File"});
  // The spaces inside the BillNo key are part of the key text as stored in the index file, so they
  // are not to be tidied away.
  t.push_back({"PSTRN", "PSTrn", "VNo",
               {C("BOOK", 1),        D("VDATE"),          N("VNO", 3),          C("CASHDEBIT", 1),   C("BILLSERIES", 2),
                N("BILLNO", 5),      C("PBILLNO", 10),    D("PBILLDT"),         C("ACCODE", 5),      C("PARTYNAME", 40),
                C("TAXNO", 5),       C("VEHICLENO", 15),  C("OTHERCODE", 5),    C("TAXRETAIL", 1),   C("PONO", 20),
                D("PODT"),           N("AMOUNT", 14, 2),  N("PRTAXAMT", 14, 2), N("PRTAXRATE", 5, 2), N("TAXRATE", 5, 2),
                N("TAXAMT", 14, 2),  N("POTAXAMT", 14, 2), N("LABRAMT", 14, 2), N("OTHERAMT", 14, 2), C("PSACC", 5),
                C("PRTAXACC", 5),    C("TAXACC", 5),      C("POTAXACC", 5),     C("LABRACC", 5),     C("OTHERACC", 5),
                C("SERTAXACC", 5),   N("SERTAXRATE", 5, 2), N("SERTAXAMT", 14, 2), C("SERCESSACC", 5), N("SERCESSRAT", 5, 2),
                N("SERCESSAMT", 14, 2), N("TOTAMT", 14, 2), N("BILLAMT", 14, 2), N("CREDIT", 3),       C("FORMNO", 10),
                C("OSFLAG", 1)},
               {{"VNo", "BOOK+Dtos(VDate)+Str(VNo,3)"},
                {"BillNo", "Book+BillSeries + Str (BillNo,5)"},
                {"TaxNo", "BOOK+TaxNo+Dtos(VDate)"},
                {"AcCode", "AcCode+Book+Dtos(VDate)+Str(VNo,3)"},
                {"VDate", "Dtos(VDate)+Str(VNo,3)"},
                {"TaxDate", "TaxNo+Dtos(VDate)"},
                {"AcDate", "AcCode+Dtos(VDate)+Str(VNo,3)"}},
               "Purchase/Sales File"});
  // Each row carries two voucher references, and a tag on each lets the row be found from either
  // side.
  t.push_back({"BILSL", "BilSl", "DVNo",
               {C("DBOOK", 1), D("DVDATE"), N("DVNO", 3), C("CBOOK", 1), D("CVDATE"), N("CVNO", 3), C("ACCODE", 5),
                N("AMOUNT", 14, 2)},
               {{"DVNo", "DBook+Dtos(DVDate)+Str(DVNo,3)"}, {"CVNo", "CBook+Dtos(CVDate)+Str(CVNo,3)"}, {"AcCode", "AcCode"}},
               "Bill Selection File"});
  t.push_back({"TRNAC", "TrnAc", "VNo",
               {C("BOOK", 1), N("VNO", 3), D("VDATE"), C("EFFCODE", 5), N("EFFRATE", 5, 2), N("EFFAMT", 14, 2),
                C("DRCR", 1), C("TRANHEAD", 1)},
               {{"VNo", "Book+Dtos(Vdate)+Str(VNo,3)"}}, "A/c. Transaction File"});
  t.push_back({"FORML", "Forml", "ItemCode", {C("ITEMCODE", 5), N("QTY", 14, 3)}, {{"ItemCode", "ItemCode"}},
               "Formula Master File"});
  // The second tag works in reverse, finding the formula rows in which a given RITEMCODE occurs.
  t.push_back({"FRMTR", "FrmTr", "ItemCode", {C("ITEMCODE", 5), N("SRNO", 5), C("RITEMCODE", 5), N("QTY", 14, 3)},
               {{"ItemCode", "ItemCode+Str(SrNo,5)"}, {"RItemCode", "RItemCode"}}, "Formula Tran File"});
  t.push_back({"F402", "F402", "VNo",
               {C("BOOK", 1),        D("VDATE"),          N("VNO", 3),          C("PLACE", 20),      C("DISTRICT", 20),
                C("TRANSNAME", 40),  C("TRANSADD1", 40),  C("TRANSADD2", 40),   C("TRANSADD3", 40),  C("TRANSOWNER", 40),
                C("DRIVERNAME", 40), C("DRIVERADD1", 40), C("DRIVERADD2", 40),  C("DRIVERADD3", 40), C("LICENCENO", 20),
                C("LICENCEST", 20),  C("INCHRGNAME", 40), C("INCHRGADD1", 40),  C("INCHRGADD2", 40), C("INCHRGADD3", 40)},
               {{"VNo", "BOOK+Dtos(VDate)+Str(VNo,3)"}}, "Form 402 File"});
  // Missing from the re-index order, hence the empty progress line. Its tag is made when the table
  // is created, or when opening finds the index incomplete.
  t.push_back({"RFORM", "RFORM", "FormNo",
               {C("BOOK", 1), N("FORMNO", 2), C("REPOHEAD", 40), N("COLSEQ", 2), C("FIELDNAME", 10), C("FORMULA", 90),
                C("PRNTOTAL", 1), C("PRNCOL", 1), C("COLHEAD1", 40), C("COLHEAD2", 40), N("COLWIDTH", 2),
                C("DISPVAL", 40)},
               {{"FormNo", "BOOK+Str(FORMNO,2)+Str(COLSEQ,2)"}}, ""});
  // The positions are seven characters wide including the point, so 999.999 is the largest that
  // fits.
  t.push_back({"CHQUE", "CHEQUE", "BankCode",
               {N("BANKCODE", 4),    C("BANKNAME", 40),   N("TOPPOS", 7, 3),   N("TOPXPOS", 7, 3),  N("DATEX", 7, 3),
                N("DATEY", 7, 3),    N("NAMEX", 7, 3),    N("NAMEY", 7, 3),    N("AMTWX", 7, 3),    N("AMTWY", 7, 3),
                N("AMTWW", 7, 3),    N("AMTW2Y", 7, 3),   N("AMTW2X", 7, 3),   N("AMTX", 7, 3),     N("AMTY", 7, 3),
                N("ACPAYEEX", 7, 3), N("ACPAYEEY", 7, 3), N("COMPNAMEX", 7, 3), N("COMPNAMEY", 7, 3), N("STATUSX", 7, 3),
                N("STATUSY", 7, 3),  N("CDATEX", 7, 3),   N("CDATEY", 7, 3),   N("CNAMEX", 7, 3),   N("CNAMEY", 7, 3),
                N("CAMTWX", 7, 3),   N("CAMTWY", 7, 3),   N("CAMTWW", 7, 3),   N("CAMTX", 7, 3),    N("CAMTY", 7, 3)},
               {{"BankCode", "BankCode"}, {"BankName", "BankName"}}, "Cheque Setup"});
  return t;
}

}  // namespace

const std::vector<TableSpec>& companyTables() {
  // Built on the first call and never changed afterwards, so pointers handed out by findTable stay
  // valid until the program ends.
  static const std::vector<TableSpec> tables = build();
  return tables;
}

// Only the argument is put in upper case, so prefixes in the catalogue must be written in capitals
// to be found. An unknown prefix, COFILE included, gives null.
const TableSpec* findTable(const std::string& prefix) {
  std::string u;
  // toupper is undefined for negative values other than EOF, which a plain char above 127 may be;
  // hence the cast.
  for (char c : prefix) u += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (const auto& t : companyTables())
    if (u == t.prefix) return &t;
  return nullptr;
}

// RE_INDEX uses the result of findTable for these names without testing it, so each must exist in
// the catalogue. PARAM is left out: it has no tags, and it is the table held as the company lock
// during the rebuild.
const std::vector<std::string>& reindexOrder() {
  static const std::vector<std::string> order = {"AREA",  "GROUP", "ACMST", "TAX",   "ITGRP", "ITEM",  "GODWN",
                                                 "ITMOP", "LEGER", "ITMTR", "RPDEE", "REMRK", "PSTRN", "BILSL",
                                                 "TRNAC", "MACRO", "FORML", "FRMTR", "F402",  "CHQUE"};
  return order;
}

std::string tableFileName(const std::string& prefix, int code, const char* ext) {
  char buf[64];
  // Three digits are a minimum: 12 gives "012", but 1234 would give all four. A name too long for
  // the buffer is cut, not overrun.
  std::snprintf(buf, sizeof buf, "%s%03d%s", prefix.c_str(), code, ext);
  return buf;
}

// Names are listed whether or not the files exist; MACRO's .CDX, for one, is absent until the
// first re-index. For code 12, REMRK yields REMRK012.DBF, REMRK012.CDX and REMRK012.FPT.
std::vector<std::string> companyFileNames(int code) {
  std::vector<std::string> out;
  for (const auto& t : companyTables()) {
    out.push_back(tableFileName(t.prefix, code));
    if (!t.tags.empty()) out.push_back(tableFileName(t.prefix, code, ".CDX"));
    for (const auto& f : t.fields)
      if (f.type == 'M') {
        out.push_back(tableFileName(t.prefix, code, ".FPT"));
        // All memo fields of a table share one file, so its name is added once.
        break;
      }
  }
  out.push_back(tableFileName("PARAM", code, ".INI"));
  out.push_back(tableFileName(kSaveLogPrefix, code, kSaveLogExtension));
  return out;
}

// The tags unqname and cmpname have the same key. A TagSpec holds only name and key, so the
// uniqueness of unqname cannot be read from this entry and is up to the code that creates the tag.
const TableSpec& companyList() {
  static const TableSpec cofile{"COFILE", "Cofile", "unqname",
                                {N("CMPCODE", 3), C("CMPNAME", 40), D("FYFROM"), D("FYTO")},
                                {{"cmpcode", "cmpcode"}, {"cmpname", "cmpname"}, {"unqname", "cmpname"}},
                                ""};
  return cofile;
}

// A const at namespace level is private to its source file by default; the extern declaration in
// the header is what makes this one visible elsewhere. The descending order is likewise not
// recorded here.
const TagSpec kCofileFyFromTag{"FyFrom", "FyFrom"};

}  // namespace bahi

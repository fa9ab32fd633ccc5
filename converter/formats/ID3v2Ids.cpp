/*
 * Translates between field rows and frame IDs, and from ID3v2.2 IDs to ID3v2.3 ones, by searching
 * two constant tables. FrameId indexes the first table directly and FindRow searches the same
 * table through it, so the two agree on every row. V23IdOf22 uses the second table, which also
 * covers frames that no field is read from.
 */
#include "ID3v2Ids.h"

#include <cstring>

namespace id3v2 {

namespace {

struct RowIds {
    const char* v23;
    const char* v22;
};

// Indexed by FrameRow, so the order here must be that of the enum. A missing entry at the end
// would still compile, but leave null pointers for FindRow to compare against.
constexpr RowIds Ids[RowCount] = {
    {"TIT2", "TT2"}, {"TPE1", "TP1"}, {"TALB", "TAL"}, {"TRCK", "TRK"},
    {"TYER", "TYE"}, {"TCON", "TCO"}, {"COMM", "COM"}, {"TCOM", "TCM"},
    {"TENC", "TEN"}, {"TCOP", "TCR"}, {"TLAN", "TLA"}, {"WXXX", "WXX"},
    {"TDRC", "TOR"}, {"TOPE", "TOA"}, {"TIT1", "TT1"}, {"TOAL", "TOT"},
};

// The 2.2 ID comes first here, the reverse of RowIds; both members are plain strings, so a swapped
// pair would compile.
struct IdPair {
    const char* v22;
    const char* v23;
};

// 2.2 frames and their 2.3 counterparts; the last six are iTunes's own (compilation and
// sort orders).
constexpr IdPair V22Counterparts[] = {
    {"BUF", "RBUF"}, {"CNT", "PCNT"}, {"COM", "COMM"}, {"CRA", "AENC"}, {"ETC", "ETCO"},
    {"EQU", "EQUA"}, {"GEO", "GEOB"}, {"IPL", "IPLS"}, {"LNK", "LINK"}, {"MCI", "MCDI"},
    {"MLL", "MLLT"}, {"PIC", "APIC"}, {"POP", "POPM"}, {"REV", "RVRB"}, {"RVA", "RVAD"},
    {"SLT", "SYLT"}, {"STC", "SYTC"}, {"TAL", "TALB"}, {"TBP", "TBPM"}, {"TCM", "TCOM"},
    {"TCO", "TCON"}, {"TCR", "TCOP"}, {"TDA", "TDAT"}, {"TDY", "TDLY"}, {"TEN", "TENC"},
    {"TFT", "TFLT"}, {"TIM", "TIME"}, {"TKE", "TKEY"}, {"TLA", "TLAN"}, {"TLE", "TLEN"},
    {"TMT", "TMED"}, {"TOA", "TOPE"}, {"TOF", "TOFN"}, {"TOL", "TOLY"}, {"TOR", "TORY"},
    {"TOT", "TOAL"}, {"TP1", "TPE1"}, {"TP2", "TPE2"}, {"TP3", "TPE3"}, {"TP4", "TPE4"},
    {"TPA", "TPOS"}, {"TPB", "TPUB"}, {"TRC", "TSRC"}, {"TRD", "TRDA"}, {"TRK", "TRCK"},
    {"TSI", "TSIZ"}, {"TSS", "TSSE"}, {"TT1", "TIT1"}, {"TT2", "TIT2"}, {"TT3", "TIT3"},
    {"TXT", "TEXT"}, {"TXX", "TXXX"}, {"TYE", "TYER"}, {"UFI", "UFID"}, {"ULT", "USLT"},
    {"WAF", "WOAF"}, {"WAR", "WOAR"}, {"WAS", "WOAS"}, {"WCM", "WCOM"}, {"WCP", "WCOP"},
    {"WPB", "WPUB"}, {"WXX", "WXXX"}, {"TCP", "TCMP"}, {"TS2", "TSO2"}, {"TSA", "TSOA"},
    {"TSC", "TSOC"}, {"TSP", "TSOP"}, {"TST", "TSOT"},
};

} // namespace

const char* FrameId(int row, bool v22) {
    return v22 ? Ids[row].v22 : Ids[row].v23;
}

int FindRow(const uint8_t* id, bool v22) {
    // Only the ID's own bytes are compared, so `id` needs no terminating zero but must have three
    // or four readable bytes.
    const size_t length = v22 ? 3 : 4;
    for (int row = 0; row < RowCount; ++row)
        if (std::memcmp(id, FrameId(row, v22), length) == 0) return row;
    return -1;
}

const char* V23IdOf22(std::string_view id) {
    // Whole strings are compared: "TT2" gives "TIT2", while an ID with a trailing byte finds
    // nothing.
    for (const IdPair& pair : V22Counterparts)
        if (id == pair.v22) return pair.v23;
    return nullptr;
}

} // namespace id3v2

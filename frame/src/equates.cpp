// The two equate styles: headings of the three equate sections and how the lines look.
#include "frame/program.h"

namespace frame {

// Headings with capitals and full stops, and equate lines with a colon. Each heading begins with a
// line break and ends on a bare ";" without one, so whatever is written next has to begin its own
// line.
EquateStyle capitalised_equates() {
    EquateStyle style;
    style.label_heading = "\n;\tLabel Equates\n;\n;  These are labels in the control file that reference\n"
                          ";  the middle of a multibyte instruction or reference\n"
                          ";  an address outside the initialized space.\n;";
    style.symbol_heading = "\n;\tSymbol Equates\n;\n;  These are symbols from the control\n"
                           ";  file that are referenced in the code.\n;";
    style.misc_heading = "\n;\tMiscellaneous Equates\n;\n;  These are addresses referenced in the code but\n"
                         ";  which are in the middle of a multibyte instruction\n"
                         ";  or are addresses outside the initialized space.\n;";
    // The two flags are set as opposites in the two styles: here the colon is on and the double
    // semicolon end is off.
    style.colon = true;
    style.double_semicolon_end = false;
    return style;
}

// The same three headings in lower case and without the closing full stops. The line layout
// differs too, so changing the wording of one style leaves the other as it was.
EquateStyle lower_case_equates() {
    EquateStyle style;
    style.label_heading = "\n;\tlabel equates\n;\n;  these are labels in the control file that reference\n"
                          ";  the middle of a multibyte instruction or reference\n"
                          ";  an address outside the initialized space\n;";
    style.symbol_heading = "\n;\tsymbol equates\n;\n;  these are symbols from the control\n"
                           ";  file that are referenced in the code\n;";
    style.misc_heading = "\n;\tmiscellaneous equates\n;\n;  these are addresses referenced in the code but\n"
                         ";  which are in the middle of a multibyte instruction\n"
                         ";  or are addresses outside the initialized space\n;";
    style.colon = false;
    style.double_semicolon_end = true;
    return style;
}

} // namespace frame

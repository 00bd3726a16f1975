/*
 * Turns the items of a tree into an HTML table and passes it, as one string argument, to the
 * constructor of a client-side ticker. applyRules brings three settings to a fixed form as they
 * are assigned, and the drawing code relies on that form. buildMenu takes the table from the
 * output cache or has buildTable draw it into tableText_, then writes the script around it. The
 * page needs insertJS before buildMenu, and NAME must be set before buildStyle and buildMenu,
 * which both build names from it.
 */
#include "addon/ticker.h"
#include "platform/automation/class_info.h"

#include <cmath>
#include <limits>
#include <memory>

#include "addon/quote_escaping.h"
#include "addon/render_cache.h"
#include "platform/automation/text_case.h"

namespace qv {
namespace {

// Its items are numbered with 16-bit positions.
constexpr ItemLimit kTickerLimit{"the ticker", "draw a Navigator view or a branch of the tree"};

using namespace std::string_view_literals;

constexpr char kCrLf[] = "\r\n";
constexpr char kFirstLine[] = "{color:red; font-weight:bold;font-family:arial;font-size:10pt;}";

// A value's text in upper case; a value without a text form (null, an
// object without a default value) counts as matching nothing.
std::string upperText(const Variant& value) {
    // Turning the error into an empty text lets applyRules take its fallback: null assigned to
    // POSITION is not RELATIVE, so absolute is stored.
    try {
        return toUpperAscii(value.toText());
    } catch (const Error&) {
        return {};
    }
}

// A number, or a text that reads as one, as a double; false otherwise.
bool numericValue(const Variant& value, double& out) {
    switch (value.type()) {
        case VarType::Empty:
        case VarType::I2:
        case VarType::I4:
        case VarType::R8:
        case VarType::Bool:
        case VarType::Text:
            try {
                out = value.toDouble();
                // Infinity and NaN count as no number, so callers can round and compare the result
                // without testing for them.
                return std::isfinite(out);
            } catch (const Error&) {
                return false;
            }
        default: return false;
    }
}

// A setting compared with a number, by the standard conversion.
bool settingEquals(const Variant& value, double n) {
    double d = 0;
    return numericValue(value, d) && d == n;
}

// A Ticker's settings with their defaults: made once, shared by every Ticker.
std::shared_ptr<const SettingsDefaults> makeTickerDefaults() {
    // The int16_t casts fix the stored type as a 16-bit integer. The order of the calls is the
    // order of the positions in the bag.
    auto defaults = std::make_shared<SettingsDefaults>();
    defaults->add("NAME", "");
    defaults->add("INDEX", "");
    defaults->add("IMAGEPATH", "/images");
    defaults->add("JSPATH", "/js");
    defaults->add("TOP", int16_t(0));
    defaults->add("LEFT", int16_t(0));
    defaults->add("WIDTH", int16_t(200));
    defaults->add("HEIGHT", int16_t(20));
    defaults->add("SCROLLSPEED", int16_t(20));
    defaults->add("SCROLLDIRECTION", int16_t(0));
    defaults->add("SCROLLSTEP", int16_t(1));
    defaults->add("STARTPOSITION", int16_t(0));
    defaults->add("BGCOLOR", "#ffffc8");
    defaults->add("BGPICTURE", "#ffffc8");
    defaults->add("POSITION", "relative");
    defaults->add("CELLWIDTH", int16_t(0));
    defaults->add("WRAPMODE", "OFF");
    defaults->add("CELLALIGN", "left");
    defaults->add("SecondLine", "{color:green; font-weight:bold ;font-family:arial;font-size:8pt;}");
    defaults->add("FirstLineNoLink", kFirstLine);
    defaults->add("FirstLineLink",
                         "{a:hover {color:red; font-weight:bold;font-family:arial;font-size:10pt;}"
                         "a:link {color:red; font-weight:bold;font-family:arial;font-size:10pt;}"
                         "a:visited {color:red; font-weight:bold;font-family:arial;font-size:10pt;}"
                         "a:active {color:red; font-weight:bold;font-family:arial;font-size:10pt;}}");
    return defaults;
}

}  // namespace

Ticker::Ticker() : Renderer("Ticker('", SettingsDefaults::shared<makeTickerDefaults>()) {}

void Ticker::applyRules(const std::string& upperKey, Variant& value) {
    if (upperKey == "POSITION") {
        value = Variant(upperText(value) == "RELATIVE" ? "relative" : "absolute");
    } else if (upperKey == "SCROLLDIRECTION") {
        // Stored as a number: the text vertical, in any case, becomes 1 and other text becomes 0.
        // buildTable tests for this 1, and buildMenu passes the digit to the client.
        value = Variant(int16_t(upperText(value) == "VERTICAL" ? 1 : 0));
    } else if (upperKey == "CELLWIDTH") {
        double d = 0;
        // buildTable writes a width unless this setting equals 0, so a value that is no number
        // becomes 0 and leaves the width out.
        if (!numericValue(value, d)) {
            value = Variant(int16_t(0));
            return;
        }
        // Rounds down, so 12.7 is stored as the 16-bit 12 and -0.5 as -1. The range test must
        // precede the cast, because converting an out-of-range double to int16_t is undefined;
        // 40000 therefore stays a double.
        d = std::floor(d);
        // A whole number keeps the integer type of the default when it fits.
        if (d >= std::numeric_limits<int16_t>::min() && d <= std::numeric_limits<int16_t>::max())
            value = Variant(int16_t(d));
        else
            value = Variant(d);
    }
}

void Ticker::buildStyle() {
    // The finished text contains the STYLE tags, so empty means not built yet. Settings assigned
    // after the first call, NAME included, no longer reach the sheet.
    if (styleSheet_.empty()) {
        const std::string name = setting("NAME");
        std::string s = "<STYLE TYPE='text/css'>";
        s += kCrLf;
        s += "." + name + "FirstLineNoLink " + setting("FirstLineNoLink") + kCrLf;
        s += "." + name + "SecondLine " + setting("SecondLine") + kCrLf;
        s += "." + name + "FirstLineLink " + setting("FirstLineLink") + kCrLf;
        s += "</STYLE>"sv;
        s += kCrLf;
        styleSheet_ = std::move(s);
    }
    write(styleSheet_);
}

void Ticker::insertJS() {
    write("<SCRIPT LANGUAGE='JavaScript' SRC='" + setting("JSPATH") + "/QvFwTicker.js'></SCRIPT>" + kCrLf);
}

void Ticker::buildMenu() {
    draw([this](PageWriter& out, auto& source) {
        // The table drawn from a snapshot tree is kept and used again for
        // the same settings.
        const std::string key = outputCacheKey("BuildMenu", source.stamp());
        const auto kept = key.empty() ? nullptr : RenderCache::instance().find(key);
        // A hit points cachedTable_ at the shared bytes. A fresh table lands in tableText_ and is
        // copied into the cache if there is a key. For a tree without items buildTable returns
        // false: the previous table is shown again, but is not filed under this tree's key.
        if (kept)
            cachedTable_ = kept;
        else if (buildTable(source) && !key.empty())
            RenderCache::instance().insert(key, tableText_);

        out.write("<SCRIPT LANGUAGE='JavaScript'>");
        std::string& call = out.text();
        call += "var "sv;
        call += setting("NAME");
        call += "= new QvFwTicker_ticker("sv;
        // The arguments are positional, so the order of this list is part of the call. The
        // defaults give 0,0,200,20,20,0,1,0, and the last comma leads into the quoted table
        // argument.
        for (const char* key : {"TOP", "LEFT", "WIDTH", "HEIGHT", "SCROLLSPEED", "SCROLLDIRECTION", "SCROLLSTEP",
                                "STARTPOSITION"}) {
            call += setting(key);
            call += ',';
        }
        call += '\'';
        // The texts after the table, taken (in the same order) before it is
        // appended, which may send the call so far to the page.
        std::string tail = "','";
        // The tail's first apostrophe closes the table argument. With the defaults the whole tail
        // is ','#ffffc8','#ffffc8','relative');
        appendJsLiteral(tail, setting("BGCOLOR"), '\'');
        tail += "','"sv;
        appendJsLiteral(tail, setting("BGPICTURE"), '\'');
        tail += "','"sv;
        appendJsLiteral(tail, setting("POSITION"), '\'');
        tail += "');"sv;
        out.appendPiece(cachedTable_ ? std::string_view(*cachedTable_) : std::string_view(tableText_));
        out.text() += tail;
        out.endWrite();
        out.write("</SCRIPT>");
    });
}

// Source is the typed or the by-name reader that draw() picked. Whatever depends on settings alone
// is prepared before the loop, which joins these pieces with each item's texts.
template <class Source>
bool Ticker::buildTable(Source& source) {
    // The collection that Items returns, indexed through its default member.
    const typename Source::Items items = source.items();
    const int16_t count = source.shortCount(items, kTickerLimit);
    // Leaves before tableText_ and cachedTable_ are touched, so the last table stays whole.
    if (count == 0) return false;

    // Every text from the settings or the tree goes into the table in the
    // form it takes inside the constructor's apostrophe-delimited string.
    auto lit = [](const std::string& text) { return jsLiteral(text, '\''); };
    const std::string name = lit(setting("NAME"));
    // Kept raw, since it is escaped later together with the slash and the icon name; escaping the
    // path alone would miss a sequence formed across the join.
    const std::string imagePath = setting("IMAGEPATH");
    std::string attributes = "VALIGN=top ALIGN=" + lit(setting("CELLALIGN"));
    if (toUpperAscii(setting("WRAPMODE")) == "OFF") attributes = " NOWRAP " + attributes;
    const bool vertical = settingEquals(settings_.value("SCROLLDIRECTION"), 1);
    const bool fixedWidth = !settingEquals(settings_.value("CELLWIDTH"), 0);
    const std::string width = lit(setting("CELLWIDTH"));
    // Opens the item's outer cell and a nested table with one row, which the loop closes after the
    // text cell. The default CELLWIDTH of 0 omits the width attribute. In the horizontal layout a
    // cell of four spaces precedes each item.
    std::string cellHead;
    if (vertical)
        cellHead = fixedWidth ? "<TD valign=top><TABLE CELLSPACING=0 CELLPADDING=0 border=0 width=" + width + "><TR>"
                              : "<TD valign=top><TABLE  CELLSPACING=0 CELLPADDING=0 border=0><TR>";
    else
        cellHead = fixedWidth ? "<TD>&nbsp;&nbsp;&nbsp;&nbsp;</TD><TD valign=top><TABLE border=0 width=" + width +
                                    "><TR>"
                              : "<TD>&nbsp;&nbsp;&nbsp;&nbsp;</TD><TD valign=top><TABLE border=0><TR>";
    const std::string textCellHead = "<TD " + attributes + ">";
    const std::string linkClass = "><span class=" + name + "FirstLineLink>";
    const std::string noLinkClass = "<span class=" + name + "FirstLineNoLink>";
    const std::string secondLineClass = "<span class=" + name + "SecondLine>";

    std::string& t = tableText_;
    // buildMenu prefers cachedTable_ when it is set, so a table left there would hide the new one.
    cachedTable_.reset();
    t.clear();
    t.reserve(size_t(count) * (cellHead.size() + 200));
    t += "<TABLE BORDER=0 CELLSPACING=0 CELLPADDING=0>"sv;
    if (!vertical) t += "<TR>"sv;
    // Reused from item to item: the escaped link and target, the icon path.
    std::string h, target, iconPath;
    // The counter needs more than 16 bits: with 32767 items a 16-bit one could never exceed count,
    // and the loop would not end.
    for (int32_t position = 1; position <= count; ++position) {
        const typename Source::Item item = source.itemAt(items, position);
        const typename Source::Link link = source.link(item);
        const auto text = source.text(link);
        // h is the escaped link, and its being empty also selects the unlinked markup for both the
        // icon and the text.
        h.clear();
        appendJsLiteral(h, source.href(link), '\'');
        target.clear();
        appendJsLiteral(target, source.target(link), '\'');
        const auto icon = source.icon(link);
        if (vertical) t += "<TR>"sv;
        t += cellHead;
        if (!icon.empty()) {
            iconPath.assign(imagePath);
            iconPath += '/';
            iconPath += icon;
            if (!h.empty()) {
                t += "<TD><A HREF="sv;
                t += h;
                t += " TARGET="sv;
                t += target;
                t += "><IMG SRC="sv;
                appendJsLiteral(t, iconPath, '\'');
                t += " border=0></A></TD>"sv;
            } else {
                t += "<TD><IMG SRC="sv;
                appendJsLiteral(t, iconPath, '\'');
                t += "></TD>"sv;
            }
        }
        t += textCellHead;
        // A "#" splits the text into two lines. Escaping never makes or
        // removes a "#", so the halves escape as the whole text would.
        const std::string_view whole(text);
        // Only the first # splits: Sale#Ends today gives Sale and Ends today, and a#b#c gives a
        // and b#c. A text that starts with # has an empty first line.
        const size_t hash = whole.find('#');
        if (hash == std::string_view::npos) {
            if (!h.empty()) {
                t += "<A HREF=\""sv;
                t += h;
                t += "\" TARGET="sv;
                t += target;
                t += linkClass;
                appendJsLiteral(t, whole, '\'');
                t += "</span></A><BR></TD>"sv;
            } else {
                t += noLinkClass;
                appendJsLiteral(t, whole, '\'');
                t += "</SPAN><BR><SPAN CLASS="sv;
                t += name;
                t += "SecondLine>&nbsp;</span></TD>"sv;
            }
        } else {
            if (!h.empty()) {
                t += "<A HREF=\""sv;
                t += h;
                t += "\" TARGET="sv;
                t += target;
                t += linkClass;
                appendJsLiteral(t, whole.substr(0, hash), '\'');
                t += "</span></A><BR>"sv;
            } else {
                t += noLinkClass;
                appendJsLiteral(t, whole.substr(0, hash), '\'');
                t += "</span><BR>"sv;
            }
            t += secondLineClass;
            appendJsLiteral(t, whole.substr(hash + 1), '\'');
            t += "</span></TD>"sv;
        }
        // Closes the row, table and cell that cellHead opened. A vertical item also ends its own
        // row and adds a blank row as a gap, after the last item too.
        t += "</TR></table></TD>"sv;
        if (vertical) t += "</TR><TR><TD>&nbsp;</TD></TR>"sv;
    }
    // Only the horizontal layout still has its single outer row open here.
    t += vertical ? "</TABLE>" : "</TR></TABLE>";
    return true;
}

// Built at first use and shared by every Ticker. The strings are the names by which pages reach
// these members, so renaming one breaks its callers.
const ClassInfo& Ticker::classInfo() const {
    static const ClassInfo info = ClassBuilder<Ticker>("Ticker", "QuorvelFw.Ticker")
                                      .get<&Ticker::response>("m_oResponse")
                                      .set<&Ticker::setResponse>("m_oResponse", {byRef("oResponse")})
                                      .get<&Ticker::server>("m_oServer")
                                      .set<&Ticker::setServer>("m_oServer", {byRef("oServer")})
                                      .get<&Ticker::tree>("Tree")
                                      .set<&Ticker::setTree>("Tree", {byRef("oTree")})
                                      .get<&Ticker::property>("Properties", {byRef("sKey")})
                                      .let<&Ticker::setProperty>("Properties", {byRef("sKey"), byRef("value")})
                                      .method<&Ticker::buildStyle>("BuildStyle")
                                      .method<&Ticker::insertJS>("InsertJS")
                                      .method<&Ticker::buildMenu>("BuildMenu")
                                      .defaultMember("Properties")
                                      .build();
    return info;
}

}  // namespace qv

#!/usr/bin/env python3
"""Writes the seed corpus of every fuzz target into corpus/<target>/.

The targets read their choices (separator, start, depth, setting keys) with
FuzzedDataProvider, which takes numbers from the end of the input and texts
from the front; the helpers below lay the bytes out that way, so each seed
means what its name says. Run it again after changing a target's input
layout; findings are added to the corpus by hand under their own names.
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def seed(target, name, data):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode("latin-1"))


def text(s):
    """A text read with ConsumeRandomLengthString: backslashes doubled, then
    the terminator."""
    return s.replace("\\", "\\\\").encode("latin-1") + b"\\\n"


def number(kind_value):
    """A position argument (kind, value), as the bytes at the end of the
    input, in the order in which they are taken (last byte first)."""
    kind, value = kind_value
    if kind in (1, 3):
        return bytes([value + 3, kind])
    return bytes([kind])


SEP = {";": 4, "|": 0, ";;": 1}
OMIT = (0, 0)

EXAMPLE = ("-1;Home;/default.htm;_top;\r\n0;Site map;;;;;;;;\r\n"
           "1;Products;/products/;main;;products;;YES;;\r\n"
           "2;Widgets;/products/widgets.htm;main;;;;;;\r\n"
           "1;Contact;/contact.htm;main;;contact;;;;\r\n")


def tree_seed(content, sep=";", start=OMIT, depth=OMIT):
    """text_loader: file bytes, then depth, start and separator from the end."""
    body = content if sep == ";" else content.replace(";", sep)
    return body.encode("latin-1") + number(depth) + number(start) + bytes([SEP[sep]])


seed("text_loader", "example", tree_seed(EXAMPLE))
seed("text_loader", "example_from_2_depth_1", tree_seed(EXAMPLE, start=(1, 2), depth=(1, 1)))
seed("text_loader", "example_from_4", tree_seed(EXAMPLE, start=(1, 4)))
seed("text_loader", "pipe_separator", tree_seed(EXAMPLE, sep="|"))
seed("text_loader", "double_separator", tree_seed(EXAMPLE, sep=";;"))
seed("text_loader", "level_jumps",
     tree_seed("0;r;\r\n3;deep;\r\n1;a;\r\n101;far;\r\n-5;neg;\r\n2;b;\r\n\r\n1;after blank;\r\n"))
seed("text_loader", "acl_and_dates",
     tree_seed("0;Root;/;_top;root.gif;root;2003-05-14;YES;Admins, Staff,,;extra;more;\r\n"
               "1; 7 ;x;;;;;yes; ,Sales;\r\n1;1.5;y;\r\n1;x;not a level;\r\n"))
seed("text_loader", "deep_chain",
     tree_seed("".join("%d;L%d;\r\n" % (i, i) for i in range(0, 103)), depth=(1, 110)))
seed("text_loader", "back_link_only", tree_seed("-1;Home;/;_top;\r\n"))


def shortcut_seed(content, shortcut, sep=";", depth=OMIT):
    """text_shortcut: shortcut text, file bytes; depth and separator from the end."""
    return text(shortcut) + content.encode("latin-1") + number(depth) + bytes([SEP[sep]])


seed("text_shortcut", "products", shortcut_seed(EXAMPLE, "products"))
seed("text_shortcut", "contact_last_line", shortcut_seed(EXAMPLE, "contact"))
seed("text_shortcut", "root_by_empty_shortcut", shortcut_seed(EXAMPLE, ""))
seed("text_shortcut", "not_found", shortcut_seed(EXAMPLE, "Products"))
seed("text_shortcut", "depth_0", shortcut_seed(EXAMPLE, "products", depth=(1, 0)))
seed("text_shortcut", "short_lines", shortcut_seed("0;Root Title\r\n1;a;;;;a;\r\n", "a"))
seed("text_shortcut", "found_at_level_5", shortcut_seed("0;r;;;;r;\r\n5;x;;;;x;\r\n6;y;;;;;\r\n", "x"))

# load_from_string: tree name, then the tree text; separator from the end.
seed("load_from_string", "example", text("Main") + EXAMPLE.encode() + bytes([4]))
seed("load_from_string", "empty_text", text("Main") + bytes([4]))
seed("load_from_string", "path_characters_in_name", text("a/b\\c:d") + b"0;Root;\r\n" + bytes([4]))
seed("load_from_string", "dots_in_name", text("../..") + b"0;Root;\r\n1;x;\r\n" + bytes([4]))

INI = ("[_Global]\r\nDomain=CORP\r\nACL=Admins,Web Masters,\r\n"
       "[Main]\r\nTreeType=MENU\r\nDataSource=TEXT\r\nFilePathName=/menus/main.txt\r\n"
       "TextSeparator=|\r\nDescription=\"Main menu\"\r\nACL=a, b\r\nDomain=SALES\r\n"
       "[Other]\nDataSource=\nFilePathName=D:\\data\\main.txt\nACL=,,,\n")
seed("ini_open_db", "registry", text("Main") + text("TreeType") + INI.encode())
seed("ini_open_db", "duplicates_and_odd_headers",
     text("a]b") + text("k") +
     b"; comment\r\nbefore=any\r\n[a]b]\r\nk='q'\r\nk=second\r\n[ ]\r\nx=1\r\n[A]B]\r\n[no close\r\n"
     b"[plus+name]\r\n[Main]\r\n[main]\r\n")
seed("ini_open_db", "bom_and_blanks", text(" Main ") + text(" Key ") +
     b"\xef\xbb\xbf[Main]\x0b\r\n\t Key \t=\t \" v \" \x0c\r\nnoequals\r\n=empty name\r\n")

DIRECTORY = ("[WinNT://CORP]\nClass=Domain\n[WinNT://CORP/jdoe]\nClass=User\n"
             "[WinNT://CORP/Writers]\nClass=Group\nMembers=WinNT://CORP/jdoe\n"
             "[WinNT://CORP/Editors]\nClass=Group\nMembers=WinNT://CORP/Writers, WinNT://WEB01/jdoe\n"
             "[WinNT://CORP/LoopA]\nClass=Group\nMembers=WinNT://CORP/LoopB\n"
             "[WinNT://CORP/LoopB]\nClass=Group\nMembers=WinNT://CORP/LoopA,WinNT://CORP/LoopB\n"
             "[WinNT://WORK/WEB01]\nClass=Computer\n[WinNT://WORK/WEB01/jdoe]\nClass=User\n")
seed("directory_access", "nested_groups", text("CORP\\jdoe") + text("CORP") + text("Editors,LoopA,") + DIRECTORY.encode())
seed("directory_access", "full_paths", text("WinNT://WORK/WEB01/jdoe") + text("") +
     text("WinNT://CORP/LoopA,WEB01/jdoe, ,CORP\\Editors") + DIRECTORY.encode())
seed("directory_access", "bad_directory", text("jdoe") + text("NOPE") + text("x") +
     b"[WinNT://CORP]\nClass=Domain\n[WinNT://CORP]\nClass=Workgroup\n[WinNT://X/Y/Z/W]\nClass=User\n")
seed("directory_access", "empty_acl", text("jdoe") + text("CORP") + text("") + DIRECTORY.encode())


def page_seed(a, b, page):
    return text(a) + text(b) + page.encode("latin-1")


seed("page_parser", "includes",
     page_seed("<%= 'a' %>\n<!-- #include file=\"sub/b.inc\" -->", "b text <% var b = 1 %>",
               "<%@ Language=JavaScript %>\nHello <!-- #include file=\"a.inc\" -->\n<% x() %>\n"
               "<!-- #INCLUDE virtual='/sub/b.inc' -->\n<!-- plain comment -->"))
seed("page_parser", "include_cycle",
     page_seed("<!-- #include file=\"sub/b.inc\" -->", "<!-- #include file=\"../a.inc\" -->",
               "<!-- #include file=\"a.inc\" -->"))
seed("page_parser", "outside_and_missing",
     page_seed("<!-- #include virtual=\"/../../etc/passwd\" -->", "<!-- #include file=\"nope.inc\" -->",
               "<!-- #include file=\"sub/b.inc\" -->\n<!-- #include file='../x' -->"))
seed("page_parser", "unclosed_and_directives",
     page_seed("<%@ Language=VBScript %>", "", "text\r\n<% open\n\n<%@ language=\"jscript\" x=1 %><%= 1 "))
seed("page_parser", "self_include", page_seed("", "", "<!-- #include file=\"page.asp\" -->"))


def popup_seed(prop, style, *assigned):
    return text(prop) + text(style) + b"".join(text(s) for s in assigned)


seed("popup_style", "background",
     popup_seed("background-color", "{color:black; background-color: '#D3D3D3' ;}",
                "{color:red; background-color:#FFFFFF;}", "{background-color:\"navy\"}"))
seed("popup_style", "no_semicolon", popup_seed("color", "{color:black}", "{background-color:black}"))
seed("popup_style", "edge_cases",
     popup_seed("BACKGROUND-COLOR", "background-color", "background-color:", "background-color:;",
                ";background-color:x", "background-color:'", "background-color: \"\" ;"))


def ticker_seed(*assignments):
    """Each assignment is (key index, value kind, value bytes); the target
    reads them from the end, key first."""
    tail = b""
    front = b""
    for key, kind, value in assignments:
        if kind == 8:
            front += text(value)
            tail = bytes([kind, key]) + tail
        else:
            tail = value + bytes([kind, key]) + tail
    return front + tail


seed("ticker_settings", "texts", ticker_seed((0, 8, "Absolute"), (1, 8, "vertical"), (2, 8, " 12.7 "),
                                              (3, 8, "RELATIVE"), (4, 8, "1e300"), (2, 8, "abc")))
seed("ticker_settings", "numbers", ticker_seed((2, 4, struct.pack("<d", -40000.5)),
                                                (2, 2, struct.pack("<h", -7)), (1, 5, b"\x01"),
                                                (2, 6, struct.pack("<d", 3.5)), (0, 1, b""), (2, 7, b"")))

EDITOR = ("[HEADER]\r\nDate=14/05/2003 10:21:07\r\n"
          "[LID0]\r\nType=2\r\nChild=1\r\nText=Home\r\nUrl=/\r\nRootTitle=Back\r\nLabel=home\r\n"
          "[LID1]\r\nChild=3\r\nSibling=2\r\nParent=1\r\nText=One\r\nRights=\x80\x81\r\n"
          "[LID2]\r\nParent=1\r\nText=Two\r\nDateNew=2003\r\nEventImage=i.gif\r\n"
          "[LID3]\r\nParent=2\r\nText=Three\r\nTarget=main\r\n")
seed("editor_file", "small_tree", tree_seed(EDITOR))
seed("editor_file", "from_record_2", tree_seed(EDITOR, start=(1, 2), depth=(1, 1)))
seed("editor_file", "cycles",
     tree_seed("[LID0]\r\nChild=1\r\n[LID1]\r\nChild=1\r\nSibling=2\r\n[LID2]\r\nSibling=1\r\nChild=0\r\n"
               "[lid3]\r\nParent=4\r\nChild=3x\r\nSibling=-7\r\n"))
seed("editor_file", "parent_of_start",
     tree_seed("[LID4]\r\nParent=5\r\nChild=4\r\n[LID4]\r\nText=dup\r\n[LID01]\r\nText=zero\r\n", start=(1, 5)))

def navigator_seed(content, url, base, start=OMIT, depth=OMIT, branch=0):
    """navigator: page URL, base URL and file bytes; start, depth and the
    branch-only flag from the end."""
    return text(url) + text(base) + content.encode("latin-1") + bytes([branch]) + number(depth) + number(start)


NAV = ("-1;Home;/;_top;\r\n0;Home;/;;;;2026-01-05;;;\r\n1;Products;/products/;;;;;YES;;\r\n"
       "2;Widgets;products/widgets.asp?a=1&b=2;;;;2026-02-30;;;\r\n2;Gadgets;/products/gadgets.asp?b=2;;;;;;Staff;\r\n"
       "1;Caf\xe9 <&>;/caf%C3%a9/./x/../index.asp#top;;;;;;;\r\n1;Away;https://other.example/;;;;;;;\r\n"
       "1;Script;javascript:alert(1);;;;;;;\r\n1;Hash;#;;;;;;;\r\n")
seed("navigator", "widgets", navigator_seed(NAV, "/products/widgets.asp?b=2&a=1", "https://www.example.org/"))
seed("navigator", "prefix_branch_only", navigator_seed(NAV, "/products/none/here", "http://www.example.org:80",
                                                        start=(1, 1), depth=(1, 1), branch=1))
seed("navigator", "absolute_urls", navigator_seed(NAV, "HTTP://WWW.EXAMPLE.ORG/caf%c3%a9/", "ftp://x/"))

# Findings, kept as regression inputs.
# A date far outside the years 100 to 9999 assigned to POSITION: its text
# form overflowed an integer conversion.
seed("ticker_settings", "finding_huge_date", ticker_seed((0, 6, struct.pack("<d", 3.44374e307))))
# Two includes that expand 40 x 40 times. With 150 x 150 and a 5,000-byte
# file the parse ran past a second and half a gigabyte before the page had a
# bound on its includes; this smaller form reaches the bound cheaply.
seed("page_parser", "finding_include_fan_out",
     page_seed('<!-- #include file="sub/b.inc" -->' * 40, "x", '<!-- #include file="a.inc" -->' * 40))

# Turns a directory file (the INI form that `quorvel --directory FILE`
# reads) into LDIF for an LDAP server, in the shape of one mapping preset.
# Run by site/tools/load-directory.sh; see there for the variables:
#   preset  rfc2307bis or ad
#   bases   DOMAIN=DN pairs separated by ";" (the base DN of each domain or
#           workgroup of the file)
# The base entries are written too; their parents must exist in the server.
#
# Names become RDN values escaped as RFC 4514 says, so a name with ",", "+"
# or "=" stays one value; names that LDIF could only carry in base64 (a
# leading space, ":" or "<", a line break) are refused.

function lower(s) { return tolower(s) }

# RFC 4514 escaping of an attribute value inside a DN.
function dnValue(v,    out, i, c) {
    out = ""
    for (i = 1; i <= length(v); i++) {
        c = substr(v, i, 1)
        if (index("\\,+\"<>;=", c)) out = out "\\" c
        else out = out c
    }
    if (substr(out, 1, 1) == "#") out = "\\" out
    if (substr(out, length(out), 1) == " ") out = substr(out, 1, length(out) - 1) "\\ "
    return out
}

function fail(msg) { print "directory-to-ldif: " msg > "/dev/stderr"; failed = 1; exit 1 }

function checkName(n) {
    if (n == "" || n ~ /^[ :<]/ || n ~ /[\r\n]/) fail("the name '" n "' cannot be written to LDIF")
}

BEGIN {
    if (preset != "rfc2307bis" && preset != "ad") fail("preset must be rfc2307bis or ad, not '" preset "'")
    nb = split(bases, pairs, ";")
    for (i = 1; i <= nb; i++) {
        eq = index(pairs[i], "=")
        if (!eq) fail("a base needs DOMAIN=DN, not '" pairs[i] "'")
        baseOf[lower(substr(pairs[i], 1, eq - 1))] = substr(pairs[i], eq + 1)
    }
    count = 0
}

# Lines end at LF; a CR before it is dropped. ";" starts a comment line.
{ sub(/\r$/, "") }
/^[ \t]*;/ || /^[ \t]*$/ { next }
/^[ \t]*\[/ {
    line = $0
    sub(/^[ \t]*\[/, "", line)
    sub(/\][^\]]*$/, "", line)
    path[++count] = line
    key = lower(line)
    index_of[key] = count
    next
}
{
    eq = index($0, "=")
    if (!eq || !count) next
    k = lower(substr($0, 1, eq - 1)); gsub(/^[ \t]+|[ \t]+$/, "", k)
    v = substr($0, eq + 1); gsub(/^[ \t]+|[ \t]+$/, "", v)
    if (k == "class") class[count] = lower(v)
    else if (k == "members") members[count] = v
}

# The DN of entry i, from its path: WinNT://DOMAIN/NAME or
# WinNT://DOMAIN/COMPUTER/NAME.
function dnOf(i,    p, n, parts, base, cls, rdn, container, computer) {
    if (i in dn) return dn[i]
    p = path[i]
    if (lower(substr(p, 1, 8)) != "winnt://") fail("[" p "] is not a WinNT path")
    n = split(substr(p, 9), parts, "/")
    cls = class[i]
    if (n == 1) {
        if (!(lower(parts[1]) in baseOf)) fail("no base DN given for the domain " parts[1])
        dn[i] = baseOf[lower(parts[1])]
        return dn[i]
    }
    if (!(lower(parts[1]) in baseOf)) fail("no base DN given for the domain of " p)
    base = baseOf[lower(parts[1])]
    checkName(parts[n])
    if (preset == "ad") {
        rdn = "CN=" dnValue(cls == "user" ? "Account " parts[n] : parts[n])
        container = cls == "computer" ? "OU=Computers" : cls == "group" ? "OU=Groups" : "OU=Users"
    } else {
        rdn = (cls == "user" ? "uid=" : "cn=") dnValue(parts[n])
        container = cls == "computer" ? "ou=computers" : cls == "group" ? "ou=groups" : "ou=people"
    }
    if (n == 3) {
        computer = index_of[lower("WinNT://" parts[1] "/" parts[2])]
        if (!computer) fail("the computer of " p " is not in the file")
        dn[i] = rdn "," dnOf(computer)
    } else {
        dn[i] = rdn "," container "," base
    }
    return dn[i]
}

function nameOf(i,    n, parts) { n = split(path[i], parts, "/"); return parts[n] }

function baseEntry(d,    eq, attr, val) {
    eq = index(d, "=")
    attr = lower(substr(d, 1, eq - 1))
    val = substr(d, eq + 1); sub(/,.*/, "", val)
    print "dn: " d
    if (attr == "dc") print "objectClass: domain\ndc: " val
    else if (attr == "ou") print "objectClass: organizationalUnit\nou: " val
    else fail("a base DN starts with dc= or ou=, not '" d "'")
    print ""
}

function containerEntry(d, name) {
    print "dn: " name "," d
    print "objectClass: organizationalUnit\nou: " substr(name, 4) "\n"
}

END {
    if (failed) exit 1
    # Members first, so that the ad preset can write memberOf on each member.
    for (i = 1; i <= count; i++) {
        if (!(i in members)) continue
        m = split(members[i], list, ",")
        for (j = 1; j <= m; j++) {
            item = list[j]; gsub(/^[ \t]+|[ \t]+$/, "", item)
            if (item == "") continue
            t = index_of[lower(item)]
            if (!t) { print "directory-to-ldif: skipped the member " item " (not in the file)" > "/dev/stderr"; continue }
            memberDns[i] = memberDns[i] "member: " dnOf(t) "\n"
            memberOf[t] = memberOf[t] "memberOf: " dnOf(i) "\n"
        }
    }
    for (d in baseOf) {
        baseEntry(baseOf[d])
        if (preset == "ad") split("OU=Users OU=Groups OU=Computers", names, " ")
        else split("ou=people ou=groups ou=computers", names, " ")
        for (j = 1; j <= 3; j++) containerEntry(baseOf[d], names[j])
    }
    # Computers before the accounts local to them.
    for (pass = 1; pass <= 2; pass++) {
        for (i = 1; i <= count; i++) {
            cls = class[i]
            if (cls == "domain" || cls == "workgroup") continue
            if ((pass == 1) != (cls == "computer")) continue
            n = nameOf(i)
            print "dn: " dnOf(i)
            if (preset == "ad") {
                print "objectClass: " cls
                print "cn: " (cls == "user" ? "Account " n : n)
                print "sAMAccountName: " n (cls == "computer" ? "$" : "")
                if (cls == "group") printf "%s", memberDns[i]
                printf "%s", memberOf[i]
            } else if (cls == "user") {
                print "objectClass: inetOrgPerson\nuid: " n "\ncn: " n "\nsn: " n
            } else if (cls == "group") {
                print "objectClass: groupOfNames\ncn: " n
                # groupOfNames needs a member; the empty DN stands for none.
                printf "%s", (i in memberDns && memberDns[i] != "") ? memberDns[i] : "member:\n"
            } else if (cls == "computer") {
                print "objectClass: device\ncn: " n
            } else {
                fail("[" path[i] "] has the unknown Class '" cls "'")
            }
            print ""
        }
    }
}

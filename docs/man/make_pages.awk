# Writes the manual pages of zelssl.h from the header's own comments: a page for each family of functions, and for
# every function and text a page that points to its family's.
#
#     awk -v out=DIR -v version=1.0.0.0 -f make_pages.awk include/zelssl.h

BEGIN {
    # Family, its page and its title, in the order of the pages' SEE ALSO.
    count = split("environment socket attributes certificates trace", families, " ")
    title["environment"] = "open, initialise and close an environment"
    title["socket"] = "run a secure connection"
    title["attributes"] = "set and read attributes"
    title["certificates"] = "validate certificates and look up keys"
    title["trace"] = "trace, status texts, legal notice and version"
}

function family_of(name) {
    if (name ~ /^zel_environment_/) return "environment"
    if (name ~ /^zel_secure_soc_/) return "socket"
    if (name ~ /^zel_attribute_/) return "attributes"
    if (name ~ /^zel_(validate_certificate_chain|get_cert_by_label|get_last_validation_error|validate_password)$/)
        return "certificates"
    if (name ~ /^zel_(start_trace|start_trace_ext|stop_trace|strerror|msgerror|legal_notice|version_info)$/)
        return "trace"
    print "make_pages.awk: no family for " name > "/dev/stderr"
    failed = 1
    exit 1
}

# Roff takes a backslash as an escape, and a line that starts with a dot or a quote as a request.
function roff(text) {
    gsub(/\\/, "\\e", text)
    if (text ~ /^[.']/) text = "\\&" text
    return text
}

function page(f) { return "zelssl-" f }

# Writes the description of the declarations just read, which share the comment before them.
function flush_group(   f, i, text, in_code) {
    if (group == "") return
    f = group_family
    body[f] = body[f] ".PP\n.B " group "\n.RS\n"
    in_code = 0
    for (i = 1; i <= doc_count; ++i) {
        text = doc[i]
        if (text ~ /^    / && !in_code) { body[f] = body[f] ".nf\n"; in_code = 1 }
        if (text !~ /^    / && in_code && text != "") { body[f] = body[f] ".fi\n"; in_code = 0 }
        if (text == "" && !in_code) { body[f] = body[f] ".PP\n"; continue }
        body[f] = body[f] roff(text) "\n"
    }
    if (in_code) body[f] = body[f] ".fi\n"
    body[f] = body[f] ".RE\n"
    group = ""
    doc_count = 0
}

# Gathers a documentation comment: "/** text */" or "/**", " * text" lines and " */".
/^\/\*\*/ {
    flush_group()
    doc_count = 0
    line = $0
    sub(/^\/\*\* ?/, "", line)
    if (line ~ /\*\/[ \t]*$/) {
        sub(/ *\*\/[ \t]*$/, "", line)
        doc[++doc_count] = line
    } else {
        in_doc = 1
    }
    next
}
in_doc && /^ \*\// { in_doc = 0; next }
in_doc {
    line = $0
    sub(/^ \* ?/, "", line)
    doc[++doc_count] = line
    next
}

/^ZEL_API/ || declaring {
    declaration = declaring ? declaration " " $0 : $0
    if ($0 !~ /;[ \t]*$/) { declaring = 1; next }
    declaring = 0
    sub(/^ZEL_API +/, "", declaration)
    gsub(/[ \t]+/, " ", declaration)
    match(declaration, /zel_[a-z0-9_]+ *[\[(]/)
    name = substr(declaration, RSTART, RLENGTH)
    sub(/ *[\[(]$/, "", name)
    f = family_of(name)
    names[f] = names[f] (names[f] == "" ? "" : ", ") name
    synopsis[f] = synopsis[f] ".BI \"" declaration "\"\n"
    all_names[++name_count] = name
    name_family[name] = f
    group = group (group == "" ? "" : ", ") name
    group_family = f
    next
}

# Any other line ends a group of declarations, and the claim of a comment on the next one.
!/^[ \t]*$/ { flush_group(); doc_count = 0 }

END {
    if (failed) exit 1
    flush_group()
    for (k = 1; k <= count; ++k) {
        f = families[k]
        file = out "/" page(f) ".3"
        print ".TH " toupper(page(f)) " 3 \"\" \"zelssl " version "\" \"zelssl\"" > file
        print ".SH NAME" > file
        print names[f] " \\- " title[f] > file
        print ".SH SYNOPSIS" > file
        print ".nf\n.B #include <zelssl.h>\n.PP" > file
        printf "%s", synopsis[f] > file
        print ".fi" > file
        print ".SH DESCRIPTION" > file
        print "These functions return a \\fBzel_status\\fP unless stated; what they hand out belongs to the library." > file
        printf "%s", body[f] > file
        print ".SH SEE ALSO" > file
        see = ""
        for (j = 1; j <= count; ++j)
            if (families[j] != f) see = see (see == "" ? "" : ",\n") ".BR " page(families[j]) " (3)"
        print see > file
        close(file)
    }
    for (i = 1; i <= name_count; ++i) {
        file = out "/" all_names[i] ".3"
        print ".so man3/" page(name_family[all_names[i]]) ".3" > file
        close(file)
    }
}

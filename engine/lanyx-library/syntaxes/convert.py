#!/usr/bin/env python3
"""Converts the TextMate grammars of the pinned tm-grammars package into the
highlighter's own form and writes the blob that the library embeds.

usage: convert.py PACKAGE_DIR OUT_BLOB OUT_NOTICES [--own FILE]... NAME...

A TextMate grammar maps onto Sublime syntax contexts: the top-level patterns
become `main`, every repository entry a context of its own name, a
begin/end rule a match that pushes a context whose meta scope is the rule's
name, whose meta content scope is its content name and whose first pattern
(last with applyEndPatternLast) pops at the end pattern; a begin/while rule
pops at the first line that does not continue it. Captures keep their
names and the patterns that highlight the captured text. Includes of other grammars
become includes by scope, resolved against the collection at run time.

Each --own FILE is a syntax definition of our own in the Sublime format
(YAML), embedded as its text and read by the engine's own syntax loader.

The blob is the JSON array of the converted syntaxes (and the texts of our
own), compressed with zlib, after its uncompressed length as 8
little-endian bytes. The notices file holds the package's own licence and,
for every converted grammar, the notice the package ships for it, then the
notice of our own definitions. A grammar the package ships no notice for
stops the conversion: nothing is embedded under a licence nobody stated.
"""

import json
import struct
import sys
import zlib
from pathlib import Path


def convert(grammar, meta):
    contexts = {}
    counter = [0]

    repo = {}

    def gather(rules):
        # Nested repositories are merged into one, the outer names winning.
        for key, rule in rules.items():
            if key not in repo:
                repo[key] = rule
            if isinstance(rule, dict) and "repository" in rule:
                gather(rule["repository"])

    gather(grammar.get("repository", {}))
    # Repository names that would clash with the two reserved context names.
    renamed = {k: ("repository." + k if k in ("main", "prototype") else k) for k in repo}

    def ref(include):
        if include in ("$self", "$base"):
            return "main"
        if include.startswith("#"):
            key = include[1:]
            return renamed.get(key)
        if "#" in include:
            scope, key = include.split("#", 1)
            return "scope:%s#%s" % (scope, key)
        return "scope:" + include

    def captures(c):
        out = {}
        for group, value in (c or {}).items():
            if not isinstance(value, dict):
                continue
            inner = patterns(value.get("patterns", []))
            if inner:
                entry = {"patterns": fresh(inner)}
                if value.get("name"):
                    entry["scope"] = value["name"]
                out[str(group)] = entry
            elif value.get("name"):
                out[str(group)] = value["name"]
        return out

    def fresh(patterns):
        counter[0] += 1
        name = "anonymous.%d" % counter[0]
        contexts[name] = patterns
        return name

    def rule_patterns(rule):
        """The Sublime patterns a TextMate rule stands for."""
        if not isinstance(rule, dict) or rule.get("disabled"):
            return []
        if "include" in rule:
            target = ref(rule["include"])
            return [{"include": target}] if target else []
        if "match" in rule:
            p = {"match": rule["match"]}
            if rule.get("name"):
                p["scope"] = rule["name"]
            caps = captures(rule.get("captures"))
            if caps:
                p["captures"] = caps
            return [p]
        if "begin" in rule and ("end" in rule or "while" in rule):
            inner = []
            if rule.get("name"):
                inner.append({"meta_scope": rule["name"]})
            if rule.get("contentName"):
                inner.append({"meta_content_scope": rule["contentName"]})
            if "end" in rule:
                end = {"match": rule["end"], "pop": True}
                caps = captures(rule.get("endCaptures") or rule.get("captures"))
            else:
                end = {"match": "^(?!(?:%s))" % rule["while"], "pop": True}
                caps = {}
            if caps:
                end["captures"] = caps
            body = patterns(rule.get("patterns", []))
            inner += body + [end] if rule.get("applyEndPatternLast") else [end] + body
            p = {"match": rule["begin"], "push": fresh(inner)}
            caps = captures(rule.get("beginCaptures") or rule.get("captures"))
            if caps:
                p["captures"] = caps
            return [p]
        if "patterns" in rule:
            return [{"include": fresh(patterns(rule["patterns"]))}]
        return []

    def patterns(rules):
        out = []
        for rule in rules:
            out += rule_patterns(rule)
        return out

    contexts["main"] = patterns(grammar.get("patterns", []))
    for key, rule in repo.items():
        if isinstance(rule, dict) and "patterns" in rule and "begin" not in rule and "match" not in rule:
            contexts[renamed[key]] = patterns(rule["patterns"])
        else:
            contexts[renamed[key]] = rule_patterns(rule)

    names = [meta["name"]] + list(meta.get("aliases", []))
    return {
        "name": meta.get("displayName", meta["name"]),
        "scope": grammar["scopeName"],
        "file_extensions": names,
        "contexts": contexts,
    }


OWN_NOTICE = """Syntax definitions written for the Lanyx typesetting engine and shipped with it
under the engine's own terms; they contain no third-party material."""


def notices(package, wanted, own):
    """The package's licence, the notice of each wanted grammar file, and the
    notice of our own definitions."""
    text = (package / "NOTICE").read_text(encoding="utf-8")
    blocks = text.split("=" * 105)
    out = ["tm-grammars (MIT)\n\n" + (package / "LICENSE").read_text(encoding="utf-8")]
    covered = set()
    for block in blocks:
        lines = block.strip().splitlines()
        if not lines or not lines[0].startswith("Files:"):
            continue
        files = {f.strip() for f in lines[0][len("Files:"):].split(",")}
        hit = sorted(f[:-5] for f in files if f.endswith(".json") and f[:-5] in wanted)
        if hit:
            covered.update(hit)
            out.append("Grammars: %s\n%s" % (", ".join(hit), block.strip()))
    missing = sorted(set(wanted) - covered)
    if missing:
        sys.exit("convert.py: the package states no licence for " + ", ".join(missing))
    if own:
        out.append("Grammars: %s\n%s" % (", ".join(sorted(own)), OWN_NOTICE))
    return ("\n\n" + "=" * 79 + "\n\n").join(out) + "\n"


def main():
    package, blob, notice_file, *rest = sys.argv[1:]
    package = Path(package)
    own = []
    names = []
    while rest:
        arg = rest.pop(0)
        if arg == "--own":
            own.append(Path(rest.pop(0)))
        else:
            names.append(arg)
    index = {}
    # The grammars' metadata: names, aliases and display names.
    meta_text = (package / "index.js").read_text(encoding="utf-8")
    start = meta_text.index("[", meta_text.index("export const grammars"))
    end = meta_text.index("\n]", start) + 1
    # The index is a JavaScript literal; read it as JSON after quoting keys
    # and dropping trailing commas.
    import re

    literal = meta_text[start : end + 1]
    literal = re.sub(r"^(\s*)([A-Za-z_]+):", r'\1"\2":', literal, flags=re.M)
    literal = literal.replace("'", '"')
    literal = re.sub(r",(\s*[\]}])", r"\1", literal)
    for meta in json.loads(literal):
        index[meta["name"]] = meta

    syntaxes = []
    for name in names:
        grammar = json.loads((package / "grammars" / (name + ".json")).read_text(encoding="utf-8"))
        syntaxes.append(convert(grammar, index.get(name, {"name": name})))
    for path in own:
        syntaxes.append(path.read_text(encoding="utf-8"))
    data = json.dumps(syntaxes, ensure_ascii=False, separators=(",", ":")).encode("utf-8")
    Path(blob).write_bytes(struct.pack("<Q", len(data)) + zlib.compress(data, 9))
    Path(notice_file).write_text(notices(package, names, [p.name.split(".")[0] for p in own]), encoding="utf-8")


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Generates the named-symbol tables `sym` and `emoji` (symbol_table.inc).

Run by hand when the tables change; the output is committed and reviewed, so
the build needs none of the data files:

    tools/gen_symbols.py > src/foundations/symbol_table.inc

Inputs (Debian packages `unicode-data` and `unicode-cldr-core`):
  /usr/share/unicode/UnicodeData.txt          names that check every `sym` character
  /usr/share/unicode/emoji/emoji-test.txt     the fully-qualified emoji, in order
  /usr/share/unicode/cldr/common/annotations{,Derived}/en.xml   English short names

How names are chosen
--------------------
`sym` is curated below for what a typesetting user reaches for: Greek and
Hebrew letters, arrows by direction, relations, operators, set and logic
symbols, delimiters, dots, primes, currency, punctuation and a few shapes.
An entry is a name and its variants; a variant's modifiers are dot-joined
words (`arrow.r.long`), and the best variant is the one with the fewest
modifiers that has all the applied ones. Directions are `l`, `r`, `t`, `b`
and their pairs (`tl`, `l.r`); `long`, `double`, `triple`, `bar`, `hook`,
`dashed`, `squiggly`, `twohead`, `stroked` and `not` modify what they say.
Upper-case Greek letters are entries of their own (`Alpha`), as is usual in
mathematical writing.

`emoji` follows Unicode's emoji list: an emoji's English short name (CLDR),
lower-cased with punctuation dropped, is split into words; the last word
names the entry, or the word before "with" when there is one, and the
other words, in order and without small words such as "with" and "of", are
its modifiers (`face.grinning`, `heart.red`, `face.tears.joy`). Gendered forms ("man ...", "woman ...") are
the modifiers `man` and `woman` of the neutral entry, and skin tones are the
modifiers `light`, `medium-light`, `medium`, `medium-dark` and `dark` (when
two people have different tones, the second one's is `second-dark` and so
on, so that every emoji of the list has a variant of its own); flags
are the entry `flag` with the region as its modifier, keycaps the entry
`keycap`. Words that are not identifiers are spelled out (`1st` -> `first`)
or prefixed with `n` (`n1`).
"""

import re
import sys
import unicodedata
import xml.etree.ElementTree as ET

UNICODE_DATA = "/usr/share/unicode/UnicodeData.txt"
EMOJI_TEST = "/usr/share/unicode/emoji/emoji-test.txt"
CLDR = ["/usr/share/unicode/cldr/common/annotations/en.xml", "/usr/share/unicode/cldr/common/annotationsDerived/en.xml"]

# ---- sym: name, then variants "modifiers=char" ("" modifiers for the default);
# `\u{hex}` writes a character that cannot stand in the text (spaces).
# A line "name! message" marks the entry deprecated with that message.
SYM = r"""
# Greek
alpha = α
beta = β | alt=ϐ
gamma = γ
delta = δ
epsilon = ε | alt=ϵ
zeta = ζ
eta = η
theta = θ | alt=ϑ
iota = ι
kappa = κ | alt=ϰ
lambda = λ
mu = μ
nu = ν
xi = ξ
omicron = ο
pi = π | alt=ϖ
rho = ρ | alt=ϱ
sigma = σ | alt=ς
tau = τ
upsilon = υ
phi = φ | alt=ϕ
chi = χ
psi = ψ
omega = ω
Alpha = Α
Beta = Β
Gamma = Γ
Delta = Δ
Epsilon = Ε
Zeta = Ζ
Eta = Η
Theta = Θ
Iota = Ι
Kappa = Κ
Lambda = Λ
Mu = Μ
Nu = Ν
Xi = Ξ
Omicron = Ο
Pi = Π
Rho = Ρ
Sigma = Σ
Tau = Τ
Upsilon = Υ
Phi = Φ
Chi = Χ
Psi = Ψ
Omega = Ω
digamma = ϝ
Digamma = Ϝ
# Hebrew
aleph = א
beth = ב
gimel = ג
daleth = ד
he = ה
vav = ו
zayin = ז
het = ח
tet = ט
yod = י
kaf = כ
lamed = ל
mem = מ
nun = נ
samekh = ס
ayin = ע
pe = פ
tsadi = צ
qof = ק
resh = ר
shin = ש
tav = ת
# Double-struck capitals
AA = 𝔸
BB = 𝔹
CC = ℂ
DD = 𝔻
EE = 𝔼
FF = 𝔽
GG = 𝔾
HH = ℍ
II = 𝕀
JJ = 𝕁
KK = 𝕂
LL = 𝕃
MM = 𝕄
NN = ℕ
OO = 𝕆
PP = ℙ
QQ = ℚ
RR = ℝ
SS = 𝕊
TT = 𝕋
UU = 𝕌
VV = 𝕍
WW = 𝕎
XX = 𝕏
YY = 𝕐
ZZ = ℤ
# Arrows
arrow = → | r=→ | l=← | t=↑ | b=↓ | l.r=↔ | t.b=↕ | tl=↖ | tr=↗ | br=↘ | bl=↙ | r.long=⟶ | l.long=⟵ | l.r.long=⟷ | r.double=⇒ | l.double=⇐ | t.double=⇑ | b.double=⇓ | l.r.double=⇔ | t.b.double=⇕ | r.double.long=⟹ | l.double.long=⟸ | l.r.double.long=⟺ | r.bar=↦ | l.bar=↤ | t.bar=↥ | b.bar=↧ | r.long.bar=⟼ | l.long.bar=⟻ | r.double.bar=⤇ | l.double.bar=⤆ | r.hook=↪ | l.hook=↩ | r.dashed=⇢ | l.dashed=⇠ | t.dashed=⇡ | b.dashed=⇣ | r.squiggly=⇝ | l.squiggly=⇜ | r.twohead=↠ | l.twohead=↞ | t.twohead=↟ | b.twohead=↡ | r.tail=↣ | l.tail=↢ | r.triple=⇛ | l.triple=⇚ | r.not=↛ | l.not=↚ | l.r.not=↮ | r.double.not=⇏ | l.double.not=⇍ | l.r.double.not=⇎ | r.stroked=⇸ | l.stroked=⇷ | r.wave=↝ | l.wave=↜ | r.open=⇾ | l.open=⇽ | r.curve=⤷ | ccw=↺ | cw=↻ | r.loop=↬ | l.loop=↫ | r.zigzag=↯ | r.filled=➡ | l.filled=⬅ | t.filled=⬆ | b.filled=⬇
arrows = ⇄ | rl=⇄ | lr=⇆ | tb=⇅ | bt=⇵ | rr=⇉ | ll=⇇ | tt=⇈ | bb=⇊ | rrr=⇶
harpoon = ⇀ | rt=⇀ | rb=⇁ | lt=↼ | lb=↽ | tl=↿ | tr=↾ | bl=⇃ | br=⇂ | lt.rt=⥊ | lb.rb=⥋ | lb.rt=⥊
harpoons = ⇌ | rtlb=⇌ | ltrb=⇋ | rtrb=⥤ | ltlb=⥢ | tlbr=⥯ | trbl=⥮
# Relations
eq = = | not=≠ | star=≛ | colon=≔ | def=≝ | delta=≜ | equi=≚ | est=≙ | gt=⋝ | lt=⋜ | m=≞ | prec=⋞ | succ=⋟ | quad=≣ | triple=≡ | triple.not=≢ | dots=≑ | circle=≗ | circle.small=≖
equiv = ≡ | not=≢
gt = > | not=≯ | eq=≥ | eq.slant=⩾ | eq.not=≱ | eq.lt=⋛ | double=≫ | triple=⋙ | tilde=≳ | tilde.not=≵ | lt=≷ | neq=⪈ | dot=⋗ | circle=⧁ | small=﹥ | curly=≻ | approx=⪆
lt = < | not=≮ | eq=≤ | eq.slant=⩽ | eq.not=≰ | eq.gt=⋚ | double=≪ | triple=⋘ | tilde=≲ | tilde.not=≴ | gt=≶ | neq=⪇ | dot=⋖ | circle=⧀ | small=﹤ | curly=≺ | approx=⪅
approx = ≈ | eq=≊ | not=≉ | triple=≋
prec = ≺ | eq=⪯ | eq.not=⋠ | curly.eq=≼ | tilde=≾ | not=⊀ | double=⪻ | approx=⪷
succ = ≻ | eq=⪰ | eq.not=⋡ | curly.eq=≽ | tilde=≿ | not=⊁ | double=⪼ | approx=⪸
prop = ∝
tilde = ∼ | op=∼ | basic=~ | eq=≃ | eq.not=≄ | eq.rev=⋍ | equiv=≅ | equiv.not=≇ | nequiv=≆ | not=≁ | rev=∽ | triple=≋ | dot=⩪
divides = ∣ | not=∤ | rev=⫮
parallel = ∥ | not=∦ | struck=⫲ | circle=⦷ | eq=⋕ | equiv=⩨ | tilde=⫳
perp = ⟂ | circle=⦹
models = ⊧
forces = ⊩ | not=⊮
# Operators
plus = + | circle=⊕ | circle.big=⨁ | dot=∔ | minus=± | small=﹢ | square=⊞ | triangle=⨹ | double=⧺ | triple=⧻
minus = − | circle=⊖ | dot=∸ | plus=∓ | square=⊟ | tilde=≂ | triangle=⨺
div = ÷ | circle=⨸ | slanted=⧸
times = × | big=⨉ | circle=⊗ | circle.big=⨂ | div=⋇ | three.l=⋋ | three.r=⋌ | l=⋉ | r=⋊ | square=⊠ | triangle=⨻
ratio = ∶
ast = ∗ | op=∗ | basic=* | low=⁎ | double=⁑ | triple=⁂ | small=﹡ | circle=⊛ | square=⧆
star = ⋆ | op=⋆ | stroked=☆ | filled=★
dot = ⋅ | op=⋅ | basic=. | c=· | circle=⊙ | circle.big=⨀ | square=⊡ | double=¨ | triple=⃛ | quad=⃜
bullet = •
circle = ○ | stroked=○ | stroked.tiny=∘ | stroked.small=⚬ | stroked.big=◯ | filled=● | filled.tiny=⦁ | filled.small=∙ | filled.big=⬤ | dotted=◌ | nested=⊚
sum = ∑ | integral=⨋
product = ∏ | co=∐
integral = ∫ | arrow.hook=⨗ | ccw=⨑ | cont=∮ | cont.ccw=∳ | cont.cw=∲ | cw=∱ | dash=⨍ | dash.double=⨎ | double=∬ | quad=⨌ | sect=⨙ | slash=⨏ | square=⨖ | surf=∯ | times=⨘ | triple=∭ | union=⨚ | vol=∰
diff = ∂
nabla = ∇
laplace = ∆
radical = √ | cube=∛ | fourth=∜
compose = ∘
convolve = ∗
wreath = ≀
smash = ⨳
# Sets and logic
nothing = ∅ | rev=⦰
emptyset = ∅ | rev=⦰
without = ∖
complement = ∁
in = ∈ | not=∉ | rev=∋ | rev.not=∌ | rev.small=∍ | small=∊
subset = ⊂ | dot=⪽ | double=⋐ | eq=⊆ | eq.not=⊈ | eq.sq=⊑ | eq.sq.not=⋢ | neq=⊊ | not=⊄ | sq=⊏ | sq.neq=⋤
supset = ⊃ | dot=⪾ | double=⋑ | eq=⊇ | eq.not=⊉ | eq.sq=⊒ | eq.sq.not=⋣ | neq=⊋ | not=⊅ | sq=⊐ | sq.neq=⋥
union = ∪ | arrow=⊌ | big=⋃ | dot=⊍ | dot.big=⨃ | double=⋓ | minus=⩁ | or=⩅ | plus=⊎ | plus.big=⨄ | sq=⊔ | sq.big=⨆ | sq.double=⩏
sect = ∩ | and=⩄ | big=⋂ | dot=⩀ | double=⋒ | sq=⊓ | sq.big=⨅ | sq.double=⩎
and = ∧ | big=⋀ | curly=⋏ | dot=⟑ | double=⩓
or = ∨ | big=⋁ | curly=⋎ | dot=⟇ | double=⩔
xor = ⊕ | big=⨁
not = ¬
forall = ∀
exists = ∃ | not=∄
top = ⊤
bot = ⊥
tack = ⊢ | r=⊢ | r.not=⊬ | r.long=⟝ | r.short=⊦ | r.double=⊨ | r.double.not=⊭ | l=⊣ | l.long=⟞ | l.short=⫞ | l.double=⫤ | t=⊥ | t.big=⟘ | t.double=⫫ | t.short=⫠ | b=⊤ | b.big=⟙ | b.double=⫪ | b.short=⫟ | l.r=⟛
therefore = ∴
because = ∵
qed = ∎
# Delimiters
paren = ( | l=( | r=) | t=⏜ | b=⏝ | l.double=⦅ | r.double=⦆ | l.flat=⟮ | r.flat=⟯ | l.closed=⦇ | r.closed=⦈
brace = { | l={ | r=} | t=⏞ | b=⏟ | l.double=⦃ | r.double=⦄
bracket = [ | l=[ | r=] | t=⎴ | b=⎵ | l.double=⟦ | r.double=⟧ | l.tick.t=⦍ | l.tick.b=⦏ | r.tick.t=⦐ | r.tick.b=⦎
shell = ❲ | l=❲ | r=❳ | t=⏠ | b=⏡ | l.double=⟬ | r.double=⟭ | l.filled=⦗ | r.filled=⦘
bar = | | v=| | v.double=‖ | v.triple=⦀ | v.broken=¦ | v.circle=⦶ | h=―
chevron = ⟨ | l=⟨ | r=⟩ | l.double=⟪ | r.double=⟫ | l.curly=⧼ | r.curly=⧽ | l.dot=⦑ | r.dot=⦒ | l.closed=⦉ | r.closed=⦊
angle = ∠ | l=⟨ | r=⟩ | l.double=⟪ | r.double=⟫ | acute=⦟ | arc=∡ | oblique=⦦ | right=∟ | right.arc=⊾ | right.square=⦝ | s=⦞ | spatial=⟀ | spheric=∢
ceil = ⌈ | l=⌈ | r=⌉
floor = ⌊ | l=⌊ | r=⌋
corner = ⌜ | l.t=⌜ | r.t=⌝ | l.b=⌞ | r.b=⌟
fence = ⧘ | l=⧘ | r=⧙ | l.double=⧚ | r.double=⧛ | dotted=⦙
# Dots and marks
dots = … | h=… | h.c=⋯ | v=⋮ | up=⋰ | down=⋱
colon = : | double=∷ | eq=≔ | tri=⁝
comma = ,
semi = ;
period = .
prime = ′ | rev=‵ | double=″ | double.rev=‶ | triple=‴ | triple.rev=‷ | quad=⁗
degree = °
# Currency
dollar = $
cent = ¢
euro = €
pound = £
yen = ¥
franc = ₣
lira = ₺
ruble = ₽
rupee = ₹ | generic=₨ | tamil=௹ | wrong=૱
won = ₩
peso = ₱ | philippine=₱
shekel = ₪
bitcoin = ₿
dong = ₫
hryvnia = ₴
tenge = ₸
kip = ₭
tugrik = ₮
guarani = ₲
afghani = ؋
baht = ฿
cedi = ₵
colon-sign = ₡
riel = ៛
manat = ₼
lari = ₾
naira = ₦
currency = ¤
# Punctuation
dash = – | en=– | em=— | em.two=⸺ | em.three=⸻ | fig=‒ | wave=〜 | colon=∹ | circle=⊝ | wave.double=〰
hyph = ‐ | minus=⁃ | nobreak=‑ | point=‧ | soft=­
quote = " | double=" | single=' | l.double=“ | l.single=‘ | r.double=” | r.single=’ | chevron.l.double=« | chevron.l.single=‹ | chevron.r.double=» | chevron.r.single=› | angle.l.double=« | angle.l.single=‹ | angle.r.double=» | angle.r.single=› | high.double=‟ | high.single=‛ | low.double=„ | low.single=‚
excl = ! | double=‼ | inv=¡ | quest=⁉
quest = ? | double=⁇ | excl=⁈ | inv=¿
interrobang = ‽ | inv=⸘
section = §
pilcrow = ¶ | rev=⁋
dagger = † | double=‡ | triple=⹋ | l=⸶ | r=⸷ | inv=⸸
amp = & | inv=⅋
at = @
hash = #
percent = %
permille = ‰
permyriad = ‱
slash = / | o=ø | double=⫽ | triple=⫻ | big=⧸
backslash = \ | circle=⦸ | not=⧷
tilde-basic! `tilde-basic` is deprecated, use `tilde.basic` instead = ~
lozenge = ◊ | stroked=◊ | filled=⧫ | stroked.small=⬫ | filled.small=⬪ | stroked.medium=⬨ | filled.medium=⬧
copyright = © | sound=℗
trademark = ™ | registered=® | service=℠
numero = №
ohm = Ω | inv=℧
planck = ℎ | reduce=ℏ
ell = ℓ
wp = ℘
infinity = ∞ | bar=⧞ | incomplete=⧜ | tie=⧝
# Shapes
square = □ | stroked=□ | filled=■ | stroked.tiny=▫ | filled.tiny=▪ | stroked.small=◽ | filled.small=◾ | stroked.big=⬜ | filled.big=⬛ | stroked.dotted=⬚ | stroked.rounded=▢
rect = ▭ | stroked.h=▭ | stroked.v=▯ | filled.h=▬ | filled.v=▮
triangle = △ | stroked.t=△ | stroked.b=▽ | stroked.r=▷ | stroked.l=◁ | filled.t=▲ | filled.b=▼ | filled.r=▶ | filled.l=◀ | stroked.small.t=▵ | stroked.small.b=▿ | filled.small.t=▴ | filled.small.b=▾ | stroked.dot=◬
diamond = ◇ | stroked=◇ | filled=◆ | stroked.small=⋄ | filled.small=⬩ | stroked.medium=⬦ | filled.medium=⬥ | stroked.dot=⟐
hexa = ⬡ | stroked=⬡ | filled=⬢
penta = ⬠ | stroked=⬠ | filled=⬟
ellipse = ⬭ | stroked.h=⬭ | stroked.v=⬯ | filled.h=⬬ | filled.v=⬮
suit = ♠ | club.filled=♣ | club.stroked=♧ | diamond.filled=♦ | diamond.stroked=♢ | heart.filled=♥ | heart.stroked=♡ | spade.filled=♠ | spade.stroked=♤
checkmark = ✓ | heavy=✔
crossmark = ✗ | heavy=✘
floral = ❦ | l=☙ | r=❧
refmark = ※
servicemark = ℠
maltese = ✠
ballot = ☐ | cross=☒ | check=☑ | check.heavy=🗹
# Accents as spacing marks
acute = ´ | double=˝
grave = `
breve = ˘
caron = ˇ
macron = ¯
diaer = ¨
circum = ^
hat = ^
# Spaces and invisible characters
space = \u{20} | nobreak=\u{a0} | nobreak.narrow=\u{202f} | en=\u{2002} | quad=\u{2003} | third=\u{2004} | quarter=\u{2005} | sixth=\u{2006} | med=\u{205f} | fig=\u{2007} | punct=\u{2008} | thin=\u{2009} | hair=\u{200a}
zwj = ‍
zwnj = ‌
zws = ​
wj = ⁠
lrm = ‎
rlm = ‏
# Units and games
celsius = ℃
fahrenheit = ℉
micro = µ
angstrom = Å
bowtie = ⋈ | open.l=⟕ | open.r=⟖ | open.l.r=⟗
die = ⚀ | one=⚀ | two=⚁ | three=⚂ | four=⚃ | five=⚄ | six=⚅
smile = ⌣
frown = ⌢
caret = ‸
Im = ℑ
Re = ℜ
# Keys
cmd = ⌘
opt = ⌥
shift = ⇧
ctrl = ⌃
enter = ⏎
tab = ⇥ | rev=⇤
backspace = ⌫
escape = ⎋
eject = ⏏
power = ⏻
hourglass = ⌛ | flowing=⏳
# Music and misc
note = ♪ | up=🎜 | down=🎝 | whole=𝅝 | half=𝅗𝅥 | quarter=♩ | eighth=♪ | eighth.beamed=♫ | sixteenth.beamed=♬
flat = ♭ | double=𝄫
natural = ♮
sharp = ♯ | double=𝄪
errorbar = ⧲ | square.stroked=⧮ | square.filled=⧯ | diamond.stroked=⧰ | diamond.filled=⧱ | circle.stroked=⧲ | circle.filled=⧳
gender = ⚥ | female=♀ | female.double=⚢ | intersex=⚥ | male=♂ | male.double=⚣ | male.female=⚤ | male.stroke=⚦ | neuter=⚲
earth = 🜨 | alt=♁
jupiter = ♃
mars = ♂
mercury = ☿
neptune = ♆ | alt=⯉
saturn = ♄
sun = ☉
uranus = ⛢ | alt=♅
venus = ♀
moon = ☾
"""

SKIN_TONES = {
    "light skin tone": "light",
    "medium-light skin tone": "medium-light",
    "medium skin tone": "medium",
    "medium-dark skin tone": "medium-dark",
    "dark skin tone": "dark",
}
# Keycaps whose label is a sign rather than a word or digit.
KEYCAP_SIGNS = {"#": "hash", "*": "asterisk"}
# Words that name a person: repeated, they name a second one.
PEOPLE = {"man", "woman", "boy", "girl", "person"}
STOP_WORDS = {"with", "of", "the", "on", "a", "an", "in", "and", "for", "to", "at", "over"}
NUMBER_WORDS = {"1st": "first", "2nd": "second", "3rd": "third"}


def fail(msg):
    sys.stderr.write("gen_symbols: " + msg + "\n")
    sys.exit(1)


def is_ident(s):
    if not s:
        return False
    if not (s[0] == "_" or s[0].isidentifier()):
        return False
    return all(c in "_-" or ("a" + c).isidentifier() for c in s[1:])


def unicode_names():
    names = {}
    with open(UNICODE_DATA, encoding="utf-8") as f:
        for line in f:
            cp, name = line.split(";")[:2]
            names[int(cp, 16)] = name
    return names


def c_string(text):
    out = []
    for b in text.encode("utf-8"):
        if 0x20 <= b < 0x7F and chr(b) not in '"\\?':
            out.append(chr(b))
        else:
            out.append("\\x%02x" % b)
    # Keep hex escapes from swallowing a following hex digit.
    return '"' + '" "'.join(re.split(r'(?<=\\x[0-9a-f]{2})(?=[0-9A-Fa-f])', "".join(out))) + '"'


def parse_sym(names):
    entries = []
    seen = set()
    for raw in SYM.strip().splitlines():
        line = raw.strip()
        if not line or line.startswith("#"):
            continue
        head, _, rest = line.partition(" = ")
        deprecation = ""
        if "!" in head:
            head, _, deprecation = head.partition("!")
            deprecation = deprecation.strip()
        name = head.strip()
        if not is_ident(name) or name in seen:
            fail("bad or repeated sym name " + name)
        seen.add(name)
        variants = []
        for i, part in enumerate(rest.split(" | ")):
            if i == 0:
                mods, value = "", part
            else:
                mods, _, value = part.partition("=")
            for m in mods.split(".") if mods else []:
                if not is_ident(m):
                    fail("bad modifier %s of %s" % (m, name))
            for c in value:
                if ord(c) not in names and not (0x3400 <= ord(c) <= 0x4DBF):
                    fail("unknown character U+%04X in %s" % (ord(c), name))
            value = re.sub(r"\\u\{([0-9a-fA-F]+)\}", lambda m: chr(int(m.group(1), 16)), value)
            variants.append((mods, value))
        sets = [tuple(sorted(m.split("."))) if m else () for m, _ in variants[1:]]
        if len(set(sets)) != len(sets):
            fail("repeated modifier set in " + name)
        entries.append((name, variants, deprecation))
    return entries


def cldr_names():
    out = {}
    for path in CLDR:
        for node in ET.parse(path).getroot().iter("annotation"):
            if node.get("type") == "tts":
                out.setdefault(node.get("cp"), node.text)
    return out


def words_of(name):
    name = name.lower().replace("’", "'")
    name = re.sub(r"[:,.!“”()'&*#]", " ", name)
    words = []
    for w in re.split(r"[\s_]+", name):
        if not w:
            continue
        w = NUMBER_WORDS.get(w, w)
        w = unicodedata.normalize("NFKD", w)
        w = "".join(c for c in w if not unicodedata.combining(c))
        w = re.sub(r"[^a-z0-9-]", "", w).strip("-")
        if not w:
            continue
        if not is_ident(w):
            w = "n" + w
        words.append(w)
    return words


def parse_emoji():
    cldr = cldr_names()
    groups = {}
    order = []
    qualified = []
    with open(EMOJI_TEST, encoding="utf-8") as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            m = re.match(r"([0-9A-F ]+);\s*(\S+)\s*#\s*(\S+)\s+E[\d.]+\s+(.*)", line)
            if not m:
                continue
            cps, status, _, test_name = m.groups()
            if status != "fully-qualified":
                continue
            text = "".join(chr(int(c, 16)) for c in cps.split())
            qualified.append(text)
            name = cldr.get(text, test_name)
            if test_name.startswith("flag:") or name.startswith("flag:"):
                base, mods = "flag", words_of(name.split(":", 1)[1])
            elif name.startswith("keycap:"):
                label = name.split(":", 1)[1].strip()
                base, mods = "keycap", words_of(KEYCAP_SIGNS.get(label, label))
            else:
                tones = []
                if ":" in name:
                    name, _, tail = name.partition(":")
                    for t in tail.split(","):
                        t = t.strip()
                        if t in SKIN_TONES:
                            tones.append(SKIN_TONES[t])
                        else:
                            name += " " + t
                # Two people of different tones: modifiers form a set, so the
                # second person's tone needs a name of its own, or the pair
                # (a, b) would be the same variant as (b, a).
                if len(tones) == 2 and tones[0] != tones[1]:
                    tones[1] = "second-" + tones[1]
                ws = words_of(name)
                if not ws:
                    fail("emoji without a name: " + cps)
                gender = []
                if ws[0] in ("man", "woman") and len(ws) > 1:
                    gender, ws = [ws[0]], ws[1:]
                elif ws[-1] in ("man", "woman") and len(ws) > 1:
                    gender, ws = [ws[-1]], ws[:-1]
                # The head noun stands before "with" ("face with tears of
                # joy"), else at the end ("red heart"); any face is a `face`.
                head = len(ws) - 1
                if "face" in ws[:-1]:
                    head = ws.index("face")
                for k, w in enumerate(ws if head == len(ws) - 1 else []):
                    if w in ("with", "without") and k > 0:
                        head = k - 1
                        break
                rest = [w for k, w in enumerate(ws) if k != head and w not in STOP_WORDS]
                base, mods = ws[head], rest + gender + tones
            if not mods and base == "keycap":
                mods = ["plain"]
            # A word repeated within one name ("family: man, boy, boy") names
            # a second person: `second-boy`, so that the variant differs from
            # the one with a single boy. A third occurrence adds nothing new.
            dedup = []
            for w in mods:
                if w not in dedup:
                    dedup.append(w)
                elif w in PEOPLE and "second-" + w not in dedup:
                    dedup.append("second-" + w)
            key = ".".join(dedup)
            if base not in groups:
                groups[base] = []
                order.append(base)
            if any(tuple(sorted(k.split("."))) == tuple(sorted(key.split("."))) for k, _ in groups[base]):
                continue  # the same set again (a rarer spelling of one emoji): the first stays
            groups[base].append((key, text))
    reachable = {text for vs in groups.values() for _, text in vs}
    for text in qualified:
        if text not in reachable:
            fail("emoji %s has no variant of its own" % " ".join("%04X" % ord(c) for c in text))
    entries = []
    for base in order:
        vs = groups[base]
        # The variant with the fewest modifiers comes first, so it is the default.
        vs.sort(key=lambda kv: len(kv[0].split(".")) if kv[0] else 0)
        entries.append((base, vs, ""))
    return entries


def emit(out, prefix, entries):
    for i, (name, variants, _) in enumerate(entries):
        if len(variants) == 1 and variants[0][0] == "":
            continue
        out.append("constexpr SymbolVariant k%s%d[] = {" % (prefix, i))
        for mods, value in variants:
            out.append("    {%s, %s, \"\"}," % (c_string(mods), c_string(value)))
        out.append("};")
    out.append("constexpr SymbolEntry k%sEntries[] = {" % prefix)
    for i, (name, variants, deprecation) in enumerate(entries):
        dep = c_string(deprecation)
        if len(variants) == 1 and variants[0][0] == "":
            out.append("    {%s, SymbolEntry::Kind::Single, %s, {}, %s}," % (c_string(name), c_string(variants[0][1]), dep))
        else:
            out.append("    {%s, SymbolEntry::Kind::Variants, {}, k%s%d, %s}," % (c_string(name), prefix, i, dep))
    out.append("};")


def main():
    names = unicode_names()
    sym = parse_sym(names)
    emoji = parse_emoji()
    out = [
        "// Generated by tools/gen_symbols.py from Unicode's data and CLDR's English names;",
        "// do not edit. The script's opening comment explains how names are chosen.",
        "// sym: %d entries; emoji: %d entries." % (len(sym), len(emoji)),
        "",
    ]
    emit(out, "Sym", sym)
    out.append("")
    emit(out, "Emoji", emoji)
    sys.stdout.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()

#!/usr/bin/env bash
# Writes the small seed corpora of the fuzz harnesses into FOLDER/<harness>/ (default
# build-fuzz/corpus). Every seed is made here; a first byte of 0xF0 or more asks a harness to
# repeat the middle of the input (see fuzz/fuzzsupport.h), which is how long inputs are seeded.
set -euo pipefail
out="${1:-build-fuzz/corpus}"

seed() {  # seed HARNESS NAME PRINTF-FORMAT
  mkdir -p "$out/$1"
  printf -- "$3" > "$out/$1/seed-$2"
}

# Language files.
seed language pairs '|Open||Ouvrir|\n|Save|||'
seed language unfinished '|A|B|C|D|'
seed language marks '\xef\xbb\xbf|x|y|\n|Quit|Beenden|'
seed language long-pairs '\xf0\x00\x08|a||b|\n'

# Wave files: 16-bit mono, 8-bit stereo, a short fmt chunk, a data size past the end.
wave16='RIFF\x2c\x00\x00\x00WAVEfmt \x10\x00\x00\x00\x01\x00\x01\x00\x40\x1f\x00\x00\x80\x3e\x00\x00\x02\x00\x10\x00data\x08\x00\x00\x00\x01\x00\xff\xff\x00\x40\x00\xc0'
wave8='RIFF\x28\x00\x00\x00WAVEfmt \x10\x00\x00\x00\x01\x00\x02\x00\x11\x2b\x00\x00\x22\x56\x00\x00\x02\x00\x08\x00data\x04\x00\x00\x00\x80\x7f\x00\xff'
seed wavereader pcm16 "$wave16"
seed wavereader pcm8 "$wave8"
seed wavereader short-fmt 'RIFF\x1c\x00\x00\x00WAVEfmt \x08\x00\x00\x00\x01\x00\x01\x00\x40\x1f\x00\x00data\x00\x00\x00\x00'
seed wavereader long-data 'RIFF\xff\xff\xff\xffWAVEfmt \x10\x00\x00\x00\x01\x00\x01\x00\x40\x1f\x00\x00\x80\x3e\x00\x00\x02\x00\x10\x00data\xf0\xff\xff\x7f\x01\x02'

# Encoder input: the first byte picks the kind (0 by header, 1 raw, 2 AIFF, 3-5 MPEG layers
# 1-3) and, with 0x80, a whole encode.
seed soundinput wave "\x00$wave16"
seed soundinput wave-encode "\x80$wave8"
seed soundinput raw '\x01\x00\x01\x00\x02\x00\x03\x00\x04\x00\x05\x00\x06\x00\x07'
seed soundinput aiff '\x02FORM\x00\x00\x00\x30AIFFCOMM\x00\x00\x00\x12\x00\x01\x00\x00\x00\x02\x00\x10\x40\x0b\xac\x44\x00\x00\x00\x00\x00\x00SSND\x00\x00\x00\x0c\x00\x00\x00\x00\x00\x00\x00\x00\x01\x00\x02\x00'
seed soundinput aifc '\x02FORM\x00\x00\x00\x34AIFCCOMM\x00\x00\x00\x16\x00\x01\x00\x00\x00\x01\x00\x10\x40\x0b\xac\x44\x00\x00\x00\x00\x00\x00NONESSND\x00\x00\x00\x0a\x00\x00\x00\x00\x00\x00\x00\x00\x01\x00'
seed soundinput mpeg3 '\x05\xff\xfb\x90\x64\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\xff\xfb\x90\x64'
seed soundinput mpeg2 '\x04\xff\xfd\x94\x00\x00\x00\x00\x00\x00\x00\x00\x00'

# Control tags, and long runs that once took a pass over the text per candidate.
seed controltags tags 'a <pause value="500"/> b <voice value="Kal" rate="10" volume="050"/> c <audio src="a b.wav"/> 1 < 2 > \\x'
seed controltags lookalikes '<pause value="0"/><voice value="K" rate="00" volume="050"/><PAUSE VALUE="5" /><x/>'
seed controltags run-of-less-than '\xf0\x00\x01</>'
seed controltags pause-values '\xf0\x00\x0f<pause value="1 "/>'
seed controltags voice-run '\xf0\x00\x0e<voice value="" rate="1" volume="050"/>'
seed controltags huge-numbers '<pause value="99999999999999999999"/> <voice value="K" rate="-9" volume="4294967296"/>'

# Speech markup as UTF-16LE.
markup='<silence msec="500"/>a<bookmark mark=\x27x\x27/>&lt;b&gt c<unknown>d'
seed speechmarkup markup "$(printf "$markup" | sed 's/./&\\x00/g')"
seed speechmarkup open-less-than '<\x00a\x00'

# Documents: line ends of every kind, a byte-order mark, Latin-1, a paragraph separator.
seed document crlf 'one\r\ntwo\r\n'
seed document mixed 'a\r\nb\nc\rd\xe2\x80\xa9e\xe2\x80\xa8f\xc2\xa0g'
seed document latin1 'caf\xe9 \xa0\r\n'
seed document bom '\xef\xbb\xbf<audio src="../a.wav"/>\n'
seed document long-lines '\xf0\x00\x02a\r\n'

# Open requests, command lines and frame rectangles.
seed openrequest request '\x00\x00\x00\x00\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x0d\x00\x00\x00/tmp/a b.txt\x00\x00\x00\x00\x00'
seed openrequest text-request '\x01\x00\x00\x00\x01\x00\x00\x00\x09\x04\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x05\x00\x00\x00Hello'
seed openrequest frame '100,50,740,530'
seed openrequest huge-frame '-2147483648,0,2147483647,10'
seed openrequest quoted-path ' "/home/me/my book.txt" '

# Message requests: a send, a copy-data send and a post.
seed ipc send '1MWH\x01\x00\x00\x00\x00\x00\x00\x00\x65\x04\x00\x00\x02\x00\x00\x00\x00\x00\x00\x00\x03\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00'
seed ipc copydata '1MWH\x01\x00\x00\x00\x00\x00\x00\x00\x4a\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x04\x00\x00\x00abcd'
seed ipc post '1MWH\x02\x00\x00\x00\x00\x00\x00\x00\x65\x04\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00'

# The reg tool's arguments, zero-separated; a key thousands of levels deep.
seed regtool add 'add\x00Parlanto\\Path\x00/v\x00FirstRun Path\x00/d\x00/tmp/a.txt\x00/f'
seed regtool dword 'add\x00K\x00/v\x00N\x00/t\x00REG_DWORD\x00/d\x000xFFFFFFFF\x00/f'
seed regtool query 'query\x00K\x00/ve'
seed regtool delete 'delete\x00K\x00/f'
seed regtool deep-key '\xf0\x04\x02add\x00a\\\x00/f'

# Operations on the store against the model.
seed registry set-query '\x01\x00\x00\x00\x01\x02\x02\x00\x00\x00\x00\x00'
seed registry case-and-marks '\x01\x00\x00\x08\x00\x01\x02\x00\x00\x00\x00\x00\x02\x00\x00\x09\x00\x00\x06\x00\x00\x00\x00\x00'
seed registry trees '\x00\x02\x00\x01\x02\x00\x00\x00\x04\x00\x00\x00\x00\x00\x05\x00\x00\x00\x00\x00\x06\x00\x00\x00\x00\x00'

# Private-profile files and dubbing schemes: every key, foreign spellings and line ends, comments,
# a duplicated section, nonsense numbers, many sections.
seed ini scheme '[Scheme]\nPlayback=1\nToken=Kal\nRate=-3\nScale=120\nPitch=-4\nTempo=50\nVolume=77\n'
seed ini foreign '\xef\xbb\xbf; made elsewhere\r\n[SCHEME]\r\n  tempo = 20 \r\n\r\n[Other]\r\nRate=9'
seed ini duplicates '[Scheme]\nRate=1\nrate=2\n;Tempo=3\n[scheme]\nTempo=4\n[Other]\nPlayback=1\n'
seed ini nonsense '[Scheme]\nTempo=99999999999999999999\nPitch=-1e9\nScale=+-5\nVolume=abc\nPlayback=2\nToken=a;b=c\n'
seed ini many-sections '\xf0\x00\x0c[S]\nK=1\n[Scheme]\n'

# The settings store file: an even first byte changes bytes of a store the suite wrote (offset,
# low byte first, then the new byte), an odd one gives the whole file.
seed store sound '\x00'
seed store page-size '\x00\x10\x00\x00\x11\x00\xff'
seed store damaged-pages '\x00\x00\x10\x00\x08\x10\xff\x00\x20\x0d\x05\x20\x00'
seed store empty '\x01'
seed store not-a-store '\x01not a store'
seed store header-only '\x01SQLite format 3\x00\x10\x00\x02\x02\x00\x40\x20\x20'

# The reading copy's painting: tags of every kind, a stray "<", line ends, a long row of audio tags.
seed tagpaint tags 'a <pause value="500"/> b <audio src="x.wav"/> c <voice value="Kal" rate="10" volume="050"/> d\x05'
seed tagpaint stray 'x < y <pause value="500"/> z\x03'
seed tagpaint lines 'one\r\ntwo <pause value="5"/>\n\xe2\x80\xa9three <audio src="a"/>\x11'
seed tagpaint many-audio '\xf0\x00\x1a<audio src="x.wav"/> word '

# The saver's file list: the stored count, then entries ("f" a file holding the rest, "p" a pipe,
# "d" a folder, anything else a path as it stands).
seed saverlist files '2\x00fhello world\x00f\xef\xbb\xbfline\xc3\x28'
seed saverlist pipe-and-folder '3\x00p\x00d\x00fx'
seed saverlist duplicates '4\x00/nonexistent/a.txt\x00/nonexistent/a.txt\x00\x00fa'
seed saverlist huge-count '99999999999\x00fa'
seed saverlist negative-count '-5\x00fa'

# Language pictures: a 2x2 bitmap, one that claims a huge size, and no picture at all.
bmp_head='BM\x46\x00\x00\x00\x00\x00\x00\x00\x36\x00\x00\x00\x28\x00\x00\x00'
bmp_info='\x01\x00\x18\x00\x00\x00\x00\x00\x10\x00\x00\x00\x13\x0b\x00\x00\x13\x0b\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00'
seed langpicture small "$bmp_head"'\x02\x00\x00\x00\x02\x00\x00\x00'"$bmp_info"'\xff\x00\xff\x00\x00\xff\x00\x00\x00\xff\x00\xff\x00\xff\x00\x00'
seed langpicture huge "$bmp_head"'\xff\x7f\x00\x00\xff\x7f\x00\x00'"$bmp_info"'\x00\x00\x00\x00'
seed langpicture not-a-picture 'not a picture'

# The wave player: the reader's seeds, a padded odd data chunk behind a list chunk, 24-bit data.
seed waveplayer pcm16 "$wave16"
seed waveplayer pcm8 "$wave8"
seed waveplayer odd-list 'RIFF\x24\x00\x00\x00WAVEfmt \x10\x00\x00\x00\x01\x00\x01\x00\x11\x2b\x00\x00\x11\x2b\x00\x00\x01\x00\x08\x00LIST\x03\x00\x00\x00abc\x00data\x03\x00\x00\x00\x80\x81\x82\x00'
seed waveplayer pcm24 'RIFF\x2a\x00\x00\x00WAVEfmt \x10\x00\x00\x00\x01\x00\x01\x00\x40\x1f\x00\x00\xc0\x5d\x00\x00\x03\x00\x18\x00data\x06\x00\x00\x00\x01\x02\x03\x04\x05\x06'

#!/usr/bin/python3
"""Writes the seed corpus of the CFF fuzz target into this folder: subsets that cairo wrote into PDF files (copied
from tests/data/fontfiles/cff, see make_cff_fixtures.py there) and small programs built here for the forms those
lack: predefined charsets and encodings, encoding supplements, FDSelect format 0 with several font dictionaries,
CID-keyed and synthetic fonts without FDArray, and Private DICTs with every entry."""
import os
import shutil
import struct

here = os.path.dirname(os.path.abspath(__file__))
fixtures = os.path.join(here, '..', '..', '..', 'tests', 'data', 'fontfiles', 'cff')
CAIRO = ('NimbusRoman-Regular-Type1C', 'NimbusRoman-Regular-CIDFontType0C', 'D050000L-Type1C',
         'StandardSymbolsPS-Type1C', 'URWGothic-Book-CIDFontType0C', 'Z003-MediumItalic-Type1C')


def num(v):
    if -107 <= v <= 107:
        return bytes([v + 139])
    if 108 <= v <= 1131:
        return bytes([((v - 108) >> 8) + 247, (v - 108) & 0xff])
    if -1131 <= v <= -108:
        return bytes([((-v - 108) >> 8) + 251, (-v - 108) & 0xff])
    return b'\x1d' + struct.pack('>i', v)


def num32(v):
    return b'\x1d' + struct.pack('>i', v)


def real(text):
    codes = {'.': 0xa, 'E': 0xb, 'e': 0xc, '-': 0xe}  # 'e' stands for "E-"
    nibbles = [int(c) if c.isdigit() else codes[c] for c in text] + [0xf]
    nibbles += [0xf] * (len(nibbles) % 2)
    return b'\x1e' + bytes((nibbles[i] << 4) | nibbles[i + 1] for i in range(0, len(nibbles), 2))


def op(code):
    return bytes([12, code & 0xff]) if code >= 0x0c00 else bytes([code])


def index(elements, off_size=None):
    if not elements:
        return b'\x00\x00'
    offsets = [1]
    for e in elements:
        offsets.append(offsets[-1] + len(e))
    off_size = off_size or (1 if offsets[-1] < 0x100 else 2 if offsets[-1] < 0x10000 else 4)
    return (struct.pack('>HB', len(elements), off_size) +
            b''.join(o.to_bytes(off_size, 'big') for o in offsets) + b''.join(elements))


def with_subrs(private, subrs):
    """A Private DICT with a Subrs entry pointing just past it, and the Subrs INDEX there."""
    if not subrs:
        return private, len(private)
    size = len(private) + 6
    return private + num32(size) + op(19) + index(list(subrs)), size


def font(top=b'', strings=(), glyphs=3, charset=None, charset_offset=None, encoding=None, encoding_offset=None,
         private=None, fds=(), fd_select=None, charstrings=None, subrs=(), gsubrs=(), fd_subrs=()):
    """Lays the parts out after the leading INDEXes, with five-byte offsets so that two passes settle them. Every
    glyph is "0 0 rmoveto endchar" unless charstrings are given; local Subrs follow their Private DICT."""
    charstrings = list(charstrings) if charstrings is not None else [b'\x8b\x8b\x15\x0e'] * glyphs
    private_bytes, private_size = with_subrs(private, subrs) if private is not None else (None, 0)
    at = {}
    for _ in range(2):
        t = top + num32(charset_offset if charset_offset is not None else at.get('charset', 0)) + op(15)
        if encoding is not None or encoding_offset is not None:
            t += num32(encoding_offset if encoding_offset is not None else at.get('encoding', 0)) + op(16)
        t += num32(at.get('charstrings', 0)) + op(17)
        if private is not None:
            t += num32(private_size) + num32(at.get('private', 0)) + op(18)
        if fds:
            t += num32(at.get('fdarray', 0)) + op(0x0c24)
        if fd_select is not None:
            t += num32(at.get('fdselect', 0)) + op(0x0c25)
        out = b'\x01\x00\x04\x04' + index([b'Seed']) + index([t]) + index(list(strings)) + index(list(gsubrs))
        now = {'charstrings': len(out)}
        out += index(charstrings)
        for key, part in (('charset', charset if charset_offset is None else None),
                          ('encoding', encoding if encoding_offset is None else None), ('private', private_bytes),
                          ('fdselect', fd_select)):
            now[key] = len(out)
            out += part or b''
        now['fdarray'] = len(out)
        fd_privates = [with_subrs(priv, fd_subrs[i] if i < len(fd_subrs) else ()) for i, (_, priv) in enumerate(fds)]
        fd_dicts = []
        for i, (dict_bytes, _) in enumerate(fds):
            fd_dicts.append(dict_bytes + num32(fd_privates[i][1]) + num32(at.get('fdpriv%d' % i, 0)) + op(18))
        if fds:
            out += index(fd_dicts, 4)
        for i, (priv, _) in enumerate(fd_privates):
            now['fdpriv%d' % i] = len(out)
            out += priv
        at = now
    return out


def charset0(sids):
    return b'\x00' + b''.join(struct.pack('>H', s) for s in sids)


ROS = num(391) + num(392) + num(0) + op(0x0c1e)
PRIVATE = (num(-20) + num(20) + num(680) + num(20) + op(6) + num(-250) + num(10) + op(7) + real('.0454') + op(0x0c09) +
           num(70) + op(10) + real('85.5') + op(11) + num(70) + num(5) + op(0x0c0c) + num(1) + op(0x0c0e) +
           real('.07') + op(0x0c12) + real('500.5') + op(20) + num(600) + op(21))
SEEDS = {
    'expert': font(glyphs=20, charset_offset=1, encoding_offset=1),
    'expert-subset': font(glyphs=10, charset_offset=2),
    'supplement0': font(glyphs=4, charset=charset0([34, 35, 36]),
                        encoding=b'\x80\x03ABC\x02\xc8\x00\x23\x20\x00\x01'),
    'supplement1': font(glyphs=6, charset=b'\x01\x00\x22\x04', encoding=b'\x81\x02\x41\x01\xfa\x0a\x01\xe0\x00\x24'),
    'private-entries': font(charset=b'\x02\x00\x42\x00\x05', private=PRIVATE,
                            top=real('-12.5') + op(0x0c02) + real('.001') + num(0) + num(0) + real('.001') + num(0) +
                            num(0) + op(0x0c07) + num(-50) + num(-250) + num(1000) + num(900) + op(5)),
    'cid-fdselect0': font(top=ROS, strings=(b'Adobe', b'Identity'), glyphs=5, charset=charset0([900, 3, 65535, 7]),
                          fd_select=b'\x00\x00\x01\x02\x01\x00',
                          fds=((real('.002') + num(0) + num(0) + real('.002') + num(0) + num(0) + op(0x0c07), PRIVATE),
                               (b'', num(3) + op(0x0c0a)), (b'', b''))),
    'cid-fdselect3': font(top=ROS, strings=(b'Adobe', b'Identity'), glyphs=6, charset=b'\x02\x00\x01\x00\x04',
                          fd_select=b'\x03\x00\x02\x00\x00\x00\x00\x02\x01\x00\x06',
                          fds=((b'', num(1) + op(20)), (b'', num(2) + op(20)))),
    'cid-no-fdarray': font(top=ROS, strings=(b'Adobe', b'Identity'), charset=b'\x02\x00\x01\x00\x01'),
    'synthetic': font(top=num(0) + op(0x0c14), charset=charset0([34, 35])),
}
if __name__ == '__main__':
    for name, data in SEEDS.items():
        with open(os.path.join(here, name + '.cff'), 'wb') as f:
            f.write(data)
    for name in CAIRO:
        shutil.copy(os.path.join(fixtures, name + '.cff'), os.path.join(here, name + '.cff'))

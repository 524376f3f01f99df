#!/usr/bin/python3
"""Writes the seed corpus of the ICC fuzz target into this folder. Each seed is two bytes (N and alternate, intent;
see fuzz/icc_fuzzer.cc) followed by a profile that Little CMS 2 builds here through ctypes: sRGB, gray, Lab,
XYZ, a gray NULL output profile and a Lab abstract profile, and two damaged
ones (a cut sRGB profile and one with a wrong tag count)."""
import ctypes
import os

here = os.path.dirname(os.path.abspath(__file__))
lcms = ctypes.CDLL('liblcms2.so.2')
lcms.cmsCreate_sRGBProfile.restype = ctypes.c_void_p
lcms.cmsCreateLab4Profile.restype = ctypes.c_void_p
lcms.cmsCreateXYZProfile.restype = ctypes.c_void_p
lcms.cmsCreateNULLProfile.restype = ctypes.c_void_p
lcms.cmsCreateGrayProfile.restype = ctypes.c_void_p
lcms.cmsCreateBCHSWabstractProfile.restype = ctypes.c_void_p
lcms.cmsBuildGamma.restype = ctypes.c_void_p
lcms.cmsD50_xyY.restype = ctypes.c_void_p


def save(profile):
    size = ctypes.c_uint32(0)
    lcms.cmsSaveProfileToMem(ctypes.c_void_p(profile), None, ctypes.byref(size))
    buf = ctypes.create_string_buffer(size.value)
    lcms.cmsSaveProfileToMem(ctypes.c_void_p(profile), buf, ctypes.byref(size))
    lcms.cmsCloseProfile(ctypes.c_void_p(profile))
    return buf.raw[:size.value]


def main():
    gamma = lcms.cmsBuildGamma(None, ctypes.c_double(2.2))
    profiles = {
        'srgb': (0x23, save(lcms.cmsCreate_sRGBProfile())),
        'gray': (0x11, save(lcms.cmsCreateGrayProfile(ctypes.c_void_p(lcms.cmsD50_xyY()), ctypes.c_void_p(gamma)))),
        'lab': (0x03, save(lcms.cmsCreateLab4Profile(None))),
        'xyz': (0x03, save(lcms.cmsCreateXYZProfile())),
        'null_gray': (0x01, save(lcms.cmsCreateNULLProfile())),
        'lab_abstract': (0x03, save(lcms.cmsCreateBCHSWabstractProfile(
            9, ctypes.c_double(0), ctypes.c_double(1), ctypes.c_double(0), ctypes.c_double(1),
            5000, 5000))),
    }
    srgb = profiles['srgb'][1]
    profiles['srgb_cut'] = (0x23, srgb[:300])
    profiles['srgb_bad_tag_count'] = (0x22, srgb[:128] + b'\xff\xff\xff\xff' + srgb[132:])
    for intent, (name, (first, data)) in enumerate(sorted(profiles.items())):
        with open(os.path.join(here, name), 'wb') as f:
            f.write(bytes([first, intent % 4]) + data)


if __name__ == '__main__':
    main()

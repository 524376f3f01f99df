#!/usr/bin/python3
"""Makes multilingual.txt, the real text of the Unicode benchmarks: the translated language and country names of
the iso-codes package (/usr/share/locale/*/LC_MESSAGES/iso_639-3.mo and iso_3166-1.mo) in languages of many
scripts, one name per line, grouped by language.
Usage: make-multilingual-text.py   (writes multilingual.txt beside this script)
"""
import gettext
import os

HERE = os.path.dirname(os.path.abspath(__file__))
LANGUAGES = ['ar', 'de', 'el', 'fa', 'fr', 'he', 'hi', 'ja', 'ko', 'ru', 'th', 'vi', 'zh_CN']
DOMAINS = ['iso_639-3', 'iso_3166-1']

lines = []
for lang in LANGUAGES:
    for domain in DOMAINS:
        path = '/usr/share/locale/%s/LC_MESSAGES/%s.mo' % (lang, domain)
        if not os.path.exists(path):
            continue
        with open(path, 'rb') as f:
            catalog = gettext.GNUTranslations(f)._catalog
        lines.extend(v for k, v in sorted(catalog.items(), key=lambda kv: str(kv[0])) if k and v and v != k)
with open(os.path.join(HERE, 'multilingual.txt'), 'w', encoding='utf-8') as f:
    f.write('\n'.join(lines) + '\n')

#!/usr/bin/env python3
"""Writes the WiX fragment of a plug-in bundle (a folder such as Orvane.vst3)
for packaging/windows/orvane.wxs: every file of the bundle in a component of
its own, and a component per folder that removes the folder on removal once
it is empty, which Windows Installer does not do by itself for the folders
above a file's own. The folders go under the directory DIRECTORY_REF; the
component group is GROUP.

Usage: bundle_components.py BUILD_DIR BUNDLE DIRECTORY_REF GROUP ARCH

BUNDLE is the bundle's folder name inside BUILD_DIR; the files' sources are
written as $(var.BundleSource)/BUNDLE/...; ARCH (x64, x86) keeps the
components' identities apart between the two installers.
"""
import hashlib
import os
import sys
import uuid
from xml.sax.saxutils import quoteattr

build_dir, bundle, directory_ref, group, arch = sys.argv[1:6]
components = []
lines = []


def identity(kind, path):
    digest = hashlib.sha1(f"{arch}/{path}".encode()).hexdigest()[:24]
    return f"{kind}{digest}"


def component(path, body, indent):
    name = identity("cmp", path)
    guid = uuid.uuid5(uuid.NAMESPACE_URL, f"orvane:{arch}:{path}")
    components.append(name)
    # A component without a file has its folder as the key path (an explicit
    # Guid, since there is no file to derive one from).
    lines.append(f'{indent}<Component Id="{name}" Guid="{{{str(guid).upper()}}}" '
                 f'Win64="$(var.Win64)">')
    lines.append(f"{indent}  {body}")
    lines.append(f'{indent}  <RemoveFolder Id="{identity("rmf", path)}" On="uninstall"/>')
    lines.append(f"{indent}</Component>")


def folder(path, indent):
    lines.append(f'{indent}<Directory Id="{identity("dir", path)}" Name={quoteattr(os.path.basename(path))}>')
    inner = indent + "  "
    entries = sorted(os.listdir(os.path.join(build_dir, path)))
    files = [e for e in entries if os.path.isfile(os.path.join(build_dir, path, e))]
    if not files:
        component(path, "<!-- the folder alone -->", inner)
    for name in files:
        file_path = f"{path}/{name}"
        component(file_path,
                  f'<File Id="{identity("fil", file_path)}" Name={quoteattr(name)} '
                  f'Source="$(var.BundleSource)/{file_path}" KeyPath="yes"/>', inner)
    for name in entries:
        if os.path.isdir(os.path.join(build_dir, path, name)):
            folder(f"{path}/{name}", inner)
    lines.append(f"{indent}</Directory>")


component(directory_ref, "<!-- the format's folder, when it is left empty -->", "      ")
folder(bundle, "      ")
print('<?xml version="1.0" encoding="utf-8"?>')
print('<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi">')
print("  <Fragment>")
print(f'    <DirectoryRef Id="{directory_ref}">')
print("\n".join(lines))
print("    </DirectoryRef>")
print(f'    <ComponentGroup Id="{group}">')
for name in components:
    print(f'      <ComponentRef Id="{name}"/>')
print("    </ComponentGroup>")
print("  </Fragment>")
print("</Wix>")

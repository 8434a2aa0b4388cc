#!/usr/bin/env python3
"""Writes the seed corpora under fuzz/corpus/ again.

Frames and answers are recorded from the chassis simulator (kestrel-sim) over its
pseudo-terminal and its adapter control socket; packages are made by kestrel-pack;
configuration and language seeds are the project's own files. Both tools come from a
normal build: ./fuzz/make-seeds.py [BUILD_DIR] (default build).
"""
import os
import select
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import termios
import time
import tty
import zipfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CORPUS = os.path.join(ROOT, "fuzz", "corpus")
BIN = os.path.join(ROOT, sys.argv[1] if len(sys.argv) > 1 else "build", "bin")


def request(cmd, data=b"", write=False, seq=0):
    """An EMB request frame as the program packs it (55 BB ... checksum)."""
    flags = 0x41 | (0x20 if write else 0)
    body = bytes([flags, 0x01]) + struct.pack("<H", 0) + bytes(8)
    body += struct.pack("<IHH", cmd, 0, len(data)) + data
    frame = bytes([0x55, 0xBB, 0, 0, 0, 1]) + struct.pack("<H", seq)
    frame += struct.pack("<H", len(body) + 2) + body
    return frame + struct.pack("<H", sum(frame) & 0xFFFF)


def read_for(fd, seconds):
    got = b""
    end = time.time() + seconds
    while time.time() < end:
        ready, _, _ = select.select([fd], [], [], 0.05)
        if ready:
            try:
                got += os.read(fd, 65536)
            except OSError:
                break
    return got


def cut_frames(stream):
    """Reply frames in stream (BB 55, length field + 10 bytes)."""
    frames, i = [], 0
    while i + 10 <= len(stream):
        if stream[i] == 0xBB and stream[i + 1] == 0x55:
            length = struct.unpack_from("<H", stream, i + 8)[0] + 10
            if 32 <= length <= 8192 and i + length <= len(stream):
                frames.append(stream[i:i + length])
                i += length
                continue
        i += 1
    return frames


def write_seed(harness, name, data):
    folder = os.path.join(CORPUS, harness)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


class Sim:
    def __init__(self, work, *options):
        self.control = os.path.join(work, "control")
        self.proc = subprocess.Popen([os.path.join(BIN, "kestrel-sim"), "--control", self.control, *options],
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        line = self.proc.stdout.readline().decode().split()
        assert line[0] == "PTY", line
        self.fd = os.open(line[1], os.O_RDWR | os.O_NOCTTY)
        tty.setraw(self.fd)
        read_for(self.fd, 0.5)  # the boot's device log lines

    def ask(self, frame, wait=0.3):
        os.write(self.fd, frame)
        return read_for(self.fd, wait)

    def control_line(self, line):
        with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as s:
            s.connect(self.control)
            s.sendall(line)
            return s.recv(4096)

    def close(self):
        os.close(self.fd)
        self.proc.terminate()
        self.proc.wait()


def record_frames(work):
    sim = Sim(work)
    stream = b""
    answers = []
    asks = [(0x00000000, b"\x00", False), (0x00000001, b"\x00\x01\x00", False),
            (0x00000001, b"\x00\x02\x00", False)]
    asks += [(0x00000001, bytes([0, sub, 0]), False) for sub in (3, 5, 10, 11, 12)]
    asks += [(0x01000300, b"\x00", False), (0x01000103, b"\x00", False), (0x01000104, b"\x00", False),
             (0x01000105, b"\x00", False), (0x01000103, b"\x02\x02", True), (0x02000401, struct.pack("<II", 0, 1), False)]
    for seq, (cmd, data, write) in enumerate(asks):
        got = sim.ask(request(cmd, data, write, seq))
        stream += got
        answers += cut_frames(got)
    # A device log line, sent by the board itself.
    sim.control_line(b"LOG fuzz seed line\n")
    got = read_for(sim.fd, 0.3)
    stream += got
    answers += cut_frames(got)
    reports = sim.control_line(b"REPORTS?\n")
    sim.close()
    assert answers, "the simulator answered nothing"

    write_seed("emb_stream", "session.bin", stream)
    write_seed("emb_stream", "garbage_between.bin", b"\x00\xbb" + b"\x55".join(answers[:4]) + b"\xbb")
    for i, frame in enumerate(answers):
        cmd = struct.unpack_from("<I", frame, 22)[0]
        write_seed("dataframe", "reply_%02d_%08x.bin" % (i, cmd), b"\x00" + frame)
        if cmd == 1:
            length = struct.unpack_from("<H", frame, 28)[0]
            write_seed("answers", "answer_%02d_sub%02d.bin" % (i, frame[31]), frame[30:30 + length])
    # Pack-and-unpack seeds: fields then a payload.
    write_seed("dataframe", "pack_small.bin", b"\x01" + bytes(range(32)))
    return reports


def record_bootloader(work):
    sim = Sim(work)
    # Into the bootloader through the adapter's pins: BOOT0 high, reset low then released.
    sim.control_line(b"CBUS c4\n")
    sim.control_line(b"CBUS cc\n")
    read_for(sim.fd, 0.2)
    stream = sim.ask(b"\x7f") + sim.ask(b"\x00\xff") + sim.ask(b"\x02\xfd") + sim.ask(b"\x01\xfe")
    stream += sim.ask(b"\x7f")
    sim.close()
    write_seed("bootloader_reply", "bootloader_answers.bin", b"\x00" + stream)
    write_seed("bootloader_reply", "capture_identity.bin", b"\x00" + stream + bytes.fromhex("33564546"))
    write_seed("bootloader_reply", "backplane_identity.bin", b"\x00\x79" + bytes.fromhex("3356456b"))
    write_seed("bootloader_reply", "client_all_ack.bin", b"\x01\x02" + b"\xff" * 64)
    write_seed("bootloader_reply", "client_write.bin", b"\x01" + b"\x02" * 8 + bytes(range(200)))


def sim_protocol_seeds(reports):
    lines = [b"OK normal", b"OK bootloader\n", b"OK reset", b"ERR adapter not prepared\n",
             b"OK prepared kstr\n", b"OK unprepared", b"OK /dev/pts/3 /tmp/kestrel-sim.link\n",
             reports.rstrip(b"\n"), b"f4", b"CBUS f4"]
    for i, line in enumerate(lines):
        write_seed("sim_protocol", "reply_%02d.bin" % i, b"\x00" + line)
    requests = b"CBUS f4\nMODE?\nPORT?\nLOG hello\r\nPREPARED?\nPREPARE kstr\nREPLUG\nREPORTS?\n"
    write_seed("sim_protocol", "requests.bin", b"\x01" + requests)


def seven_zip(work, files):
    """A 7z archive of files (name -> bytes), written through libarchive."""
    import ctypes
    import ctypes.util
    lib = ctypes.CDLL(ctypes.util.find_library("archive"))
    lib.archive_write_new.restype = ctypes.c_void_p
    lib.archive_entry_new.restype = ctypes.c_void_p
    for name in ("archive_write_set_format_7zip", "archive_write_close", "archive_write_free"):
        getattr(lib, name).argtypes = [ctypes.c_void_p]
    lib.archive_write_open_filename.argtypes = [ctypes.c_void_p, ctypes.c_char_p]
    lib.archive_entry_set_pathname.argtypes = [ctypes.c_void_p, ctypes.c_char_p]
    lib.archive_entry_set_mode.argtypes = [ctypes.c_void_p, ctypes.c_uint]
    lib.archive_entry_set_size.argtypes = [ctypes.c_void_p, ctypes.c_int64]
    lib.archive_entry_free.argtypes = [ctypes.c_void_p]
    lib.archive_write_header.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
    lib.archive_write_data.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_size_t]
    path = os.path.join(work, "package.7z")
    writer = lib.archive_write_new()
    assert lib.archive_write_set_format_7zip(writer) == 0
    assert lib.archive_write_open_filename(writer, path.encode()) == 0
    for name, data in files.items():
        entry = lib.archive_entry_new()
        lib.archive_entry_set_pathname(entry, name.encode())
        lib.archive_entry_set_mode(entry, 0o100644)
        lib.archive_entry_set_size(entry, len(data))
        assert lib.archive_write_header(writer, entry) == 0
        lib.archive_write_data(writer, data, len(data))
        lib.archive_entry_free(entry)
    assert lib.archive_write_close(writer) == 0
    lib.archive_write_free(writer)
    with open(path, "rb") as f:
        return f.read()


def package_seeds(work):
    raw = os.path.join(work, "raw.bin")
    with open(raw, "wb") as f:
        f.write(bytes(range(256)) * 4)
    config = os.path.join(ROOT, "Config", "Config.ini")
    plain = os.path.join(work, "plain")
    subprocess.run([os.path.join(BIN, "kestrel-pack"), "--out", plain, "--version", "V1.0.0 seed",
                    "--module-id", "M620", "--config", config,
                    "--image", "MCU_A.dat=%s:01-02-03-04" % raw, "--image", "FPGA_A.dat=%s:05060708" % raw,
                    "--image-version", "FPGA_A.dat=V1.2.10"],
                   check=True, stdout=subprocess.DEVNULL)
    zipped = os.path.join(work, "zipped")
    subprocess.run([os.path.join(BIN, "kestrel-pack"), "--out", zipped, "--zip", "SEED_M620", "--version", "V1",
                    "--config", config, "--image", "MCU_A.dat=%s:01020304" % raw],
                   check=True, stdout=subprocess.DEVNULL)
    with open(os.path.join(plain, "Config.xml"), "rb") as f:
        write_seed("package_description", "Config.xml", f.read())
    for name in sorted(os.listdir(os.path.join(ROOT, "tests", "package", "data"))):
        if name.startswith("config_") and name.endswith(".xml"):
            with open(os.path.join(ROOT, "tests", "package", "data", name), "rb") as f:
                write_seed("package_description", name, f.read())
    with open(os.path.join(plain, "MCU_A.dat"), "rb") as f:
        write_seed("image_decrypt", "MCU_A.dat.bin", b"\x00" + f.read())
    write_seed("image_decrypt", "seal_small.bin", b"\x01" + bytes(range(100)))
    with open(os.path.join(zipped, "SEED_M620.zip"), "rb") as f:
        write_seed("archive", "SEED_M620.zip", f.read())
    # A climbing entry and a link, both to be refused.
    climbing = os.path.join(work, "climbing.zip")
    with zipfile.ZipFile(climbing, "w") as z:
        z.writestr("ok/Config.xml", "<Config/>")
        z.writestr("../escape.txt", "out")
    with open(climbing, "rb") as f:
        write_seed("archive", "climbing.zip", f.read())
    link = zipfile.ZipInfo("link")
    link.external_attr = (0o120777 << 16)
    linked = os.path.join(work, "link.zip")
    with zipfile.ZipFile(linked, "w") as z:
        z.writestr(link, "/etc/passwd")
    with open(linked, "rb") as f:
        write_seed("archive", "link.zip", f.read())
    # The smallest 7z archive (an empty one): the extractor reads zip only and must refuse it.
    write_seed("archive", "empty.7z", bytes.fromhex("377abcaf271c000466b0c0ec0000000000000000000000000000000000000000"))
    # A 7z archive with a package in it, for the zip reader's format detection to chew on.
    write_seed("archive", "package.7z", seven_zip(work, {"P_M620/DATA_M620/Config.xml": b"<UpgradeConfig/>",
                                                         "P_M620/DATA_M620/MCU_A.dat": bytes(range(64))}))
    # An entry whose name is not UTF-8 (Latin-1 "cafe" with an acute e): refused whole, never lost.
    latin = os.path.join(work, "latin1.zip")
    with zipfile.ZipFile(latin, "w") as z:
        z.writestr("ok/Config.xml", "<Config/>")
        z.writestr("ok/cafX.dat", "image")
    with open(latin, "rb") as f:
        write_seed("archive", "latin1_name.zip", f.read().replace(b"cafX", b"caf\xe9"))


def signed_package_seeds(work):
    """Whole packages for the signed-package harness: 4 choice bytes, then Config.xml, the
    signature file and each image ("NAME\\n" + sealed bytes), split by PART."""
    part = b"\n==KPART==\n"
    raw = os.path.join(work, "small.bin")
    with open(raw, "wb") as f:
        # The MCU header gives the program's length (44 bytes) in its first four bytes.
        f.write(struct.pack("<I", 44) + bytes(252) + bytes(range(44)))
    config = os.path.join(ROOT, "Config", "Config.ini")
    prefix = os.path.join(work, "seedsigner")
    subprocess.run([os.path.join(BIN, "kestrel-pack"), "--gen-key", prefix, "--key-name", "Seed Signer"],
                   check=True, stdout=subprocess.DEVNULL)
    out = os.path.join(work, "signed")
    subprocess.run([os.path.join(BIN, "kestrel-pack"), "--out", out, "--version", "V1.0.0 signed",
                    "--module-id", "M620", "--config", config, "--sign-key", prefix + ".key",
                    "--image", "MCU_A.dat=%s:01020304" % raw, "--image", "FPGA_A.dat=%s:05060708" % raw],
                   check=True, stdout=subprocess.DEVNULL)

    def read(name):
        with open(os.path.join(out, name), "rb") as f:
            return f.read()

    body = part.join([read("Config.xml"), read("Config.xml.sig"),
                      b"MCU_A.dat\n" + read("MCU_A.dat"), b"FPGA_A.dat\n" + read("FPGA_A.dat")])
    assert b"<Sha256>" in body
    # flags: bit 0 zip, bits 1-2 signer (3: the file as given), 3 change Config.xml, 4 change
    # the signature, 5 change an image, 6 change an image after acceptance, 7 no signature;
    # trust: bits 0-2 trusted keys, bits 3-7 the spelling of allowUnsigned.
    # then the position and the XOR value of a change.
    seeds = {"folder_key_a.bin": (0x00, 0x01, 0x11, 0x40), "zip_key_b.bin": (0x03, 0x03, 0x11, 0x40),
             "bare_key_changed_later.bin": (0x44, 0x04, 0x11, 0x40),
             "given_signature.bin": (0x06, 0x01, 0x11, 0x40),
             "unsigned_allowed.bin": (0x86, 0x08, 0x11, 0x40), "unsigned_no.bin": (0x87, 0x21, 0x11, 0x40),
             "changed_image.bin": (0x20, 0x07, 0x11, 0x40),
             # A blank between elements becomes another blank: still well-formed, no longer signed.
             "changed_config.bin": (0x08, 0x01, 56, 0x01),
             "changed_signature.bin": (0x10, 0x01, 30, 0x01)}
    for name, (flags, trust, position, value) in seeds.items():
        write_seed("signed_package", name, bytes([flags, trust, position, value]) + body)


def output_readback_seeds():
    """Runs of output card replies: kind selector (0: the output kind), code selector
    (0 timing read, 1 custom-timing flag, 2 interface, 3 output mode, 4 split mode),
    error code, length, data."""
    def reply(code_selector, data, err=0, kind=0):
        return bytes([kind, code_selector]) + struct.pack("<HH", err, len(data)) + data
    timing = struct.pack("<BHHHHHHHHHBBBBH", 0x5A, 2200, 1920, 44, 88, 1125, 1080, 5, 4, 6000, 1, 1, 0xA5, 0, 14850)
    assert len(timing) == 25
    whole = (reply(0, timing) + reply(1, bytes(8) + b"\x01" + bytes(4)) + reply(2, b"\x01\x01\x04")
             + reply(3, b"\x02\x02") + reply(4, b"\x00\x03"))
    write_seed("output_readback", "read_sequence.bin", whole)
    write_seed("output_readback", "cut_replies.bin",
               reply(0, timing) + reply(0, timing[:24]) + reply(2, b"\x01\x01") + reply(3, b"\x02"))
    write_seed("output_readback", "write_replies.bin", reply(5, b"", err=3) + reply(6, b"", err=0) + reply(7, b"", err=2))


def settings_seeds():
    with open(os.path.join(ROOT, "Config", "Config.ini"), "rb") as f:
        write_seed("settings_files", "Config.ini", b"\x00" + f.read())
    with open(os.path.join(ROOT, "languages", "LanguageEN_COMMON.xml"), "rb") as f:
        text = f.read()
    # The first few dozen texts are enough to show the layout.
    cut = text.find(b"\n", 3000)
    root_end = text.rfind(b"</")
    write_seed("settings_files", "LanguageEN_part.xml", b"\x01" + text[:cut + 1] + text[root_end:])


def main():
    for tool in ("kestrel-sim", "kestrel-pack"):
        if not os.access(os.path.join(BIN, tool), os.X_OK):
            sys.exit("make-seeds: %s not found in %s (build the tools first)" % (tool, BIN))
    with tempfile.TemporaryDirectory() as work:
        reports = record_frames(work)
        record_bootloader(work)
        sim_protocol_seeds(reports)
        package_seeds(work)
        signed_package_seeds(work)
        output_readback_seeds()
        settings_seeds()


if __name__ == "__main__":
    main()

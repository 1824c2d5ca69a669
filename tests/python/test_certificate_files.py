"""Certificates given as paths, for both problems: the file is opened only
once the instance has been judged, so a rejected instance leaves no file
open, and a path that cannot be read raises the OSError that open() raises."""

import errno
import os

import pytest

from bisplit_sumchain import bisplit, sumchain

# A rejected instance of each kind, the certificate given as a path.
REJECTED = [
    pytest.param(lambda p: bisplit.check([(1, 2)], p, n=-1), ValueError, id="bisplit n"),
    pytest.param(lambda p: bisplit.check([(1, 2)], p, base=2), ValueError, id="bisplit base"),
    pytest.param(lambda p: bisplit.check([(1, 9)], p, n=2), ValueError, id="bisplit edge"),
    pytest.param(lambda p: bisplit.check([(1, "x")], p), TypeError, id="bisplit edge type"),
    pytest.param(lambda p: bisplit.check([("a", [])], p, labels=True), TypeError, id="bisplit label"),
    pytest.param(lambda p: sumchain.check([1, -2**63], 0, 5, p), ValueError, id="sumchain value"),
    pytest.param(lambda p: sumchain.check([1], 2**63, 5, p), OverflowError, id="sumchain L"),
    pytest.param(lambda p: sumchain.check([1, "x"], 0, 5, p), TypeError, id="sumchain value type"),
]


def open_descriptors():
    return len(os.listdir("/proc/self/fd"))


@pytest.mark.parametrize("call,error", REJECTED)
def test_a_rejected_instance_leaves_no_file_open(tmp_path, call, error):
    certificate = tmp_path / "certificate.json"
    certificate.write_text('{"problem": "bisplit"}\n')
    before = open_descriptors()
    for _ in range(100):
        with pytest.raises(error):
            call(certificate)
    assert open_descriptors() == before


def test_a_checked_certificate_leaves_no_file_open(tmp_path):
    s = bisplit.split([(1, 2), (2, 3), (3, 1)])
    good, bad = tmp_path / "good.json", tmp_path / "bad.json"
    good.write_bytes(s.certificate_bytes())
    bad.write_bytes(s.certificate_bytes().replace(b'"answer": 2', b'"answer": 3'))
    before = open_descriptors()
    for _ in range(50):
        assert bisplit.check([(1, 2), (2, 3), (3, 1)], good).blocks == 2
        with pytest.raises(ValueError):
            bisplit.check([(1, 2), (2, 3), (3, 1)], bad)
    assert open_descriptors() == before


# What open() raises for the path, the same from either problem's check.
UNREADABLE = [
    ("missing", FileNotFoundError, errno.ENOENT),
    ("a directory", IsADirectoryError, errno.EISDIR),
    ("under a file", NotADirectoryError, errno.ENOTDIR),
]


@pytest.mark.parametrize("what,error,number", UNREADABLE)
@pytest.mark.parametrize("check", [
    pytest.param(lambda p: bisplit.check([(1, 2)], p), id="bisplit"),
    pytest.param(lambda p: sumchain.check([1, 2], 0, 5, p), id="sumchain"),
])
def test_an_unreadable_path_raises_what_open_raises(tmp_path, what, error, number, check):
    (tmp_path / "file").write_text("")
    path = {"missing": tmp_path / "nothing.json", "a directory": tmp_path,
            "under a file": tmp_path / "file" / "certificate.json"}[what]
    with pytest.raises(error) as fault:
        check(path)
    assert fault.value.errno == number
    assert fault.value.filename == path
    with pytest.raises(error) as expected:
        open(path, "rb")
    assert fault.value.strerror == expected.value.strerror

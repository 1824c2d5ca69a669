"""bisplit_sumchain.sumchain against the solvers and the sumchain command."""

import gc
import json

import numpy as np
import pytest

from bisplit_sumchain import CertificateError, sumchain

I64 = 2**63
FAMILY_CASES = [
    ("random", 300, 1, {}), ("random", 200, 2, {"L": -5, "R": 5, "min": -10, "max": 10}),
    ("equal", 50, 3, {}), ("far-pair", 1200, 4, {}), ("extreme", 200, 5, {}), ("extreme", 50, 6, {"L": 0}),
]

# L, R, values: the edges of the definition and of the 64-bit format.
EDGE_CASES = {
    "no values": (0, 0, []),
    "one value": (-5, 5, [7]),
    "bounds crossed": (5, -5, [1, 2, 3]),
    "every pair": (-10, 10, [1, 2, 3, 4]),
    "64-bit ends": (-I64, I64 - 1, [0, 0, 0]),
    "64-bit values": (0, 0, [I64 - 1, -I64 + 1, 5, -5]),
    "sums beyond 64 bits": (I64 - 1, I64 - 1, [I64 - 1, 0, I64 - 1, 0]),
    "partners at the edges": (-I64, -1, [-1, -I64 + 1, -1]),
}


def cases():
    for family, n, seed, options in FAMILY_CASES:
        made = sumchain.generate(family, n, seed=seed, **options)
        yield pytest.param(made.L, made.R, made.values, id=f"{family}-{n}-{seed}")
    for name, (L, R, values) in EDGE_CASES.items():
        yield pytest.param(L, R, np.array(values, dtype=np.int64), id=name)


@pytest.mark.parametrize("family,n,seed,options", FAMILY_CASES)
def test_families_are_gens(run, family, n, seed, options):
    made = sumchain.generate(family, n, seed=seed, **options)
    args = ["gen", family, "--n", n, "--seed", seed] + [a for k, v in options.items() for a in (f"--{k}", v)]
    assert run.run("sumchain", *args).stdout == run.sumchain_file(made.L, made.R, made.values).read_bytes()


@pytest.mark.parametrize("L,R,values", cases())
def test_chain_is_explains_and_the_solvers(run, L, R, values):
    path = run.sumchain_file(L, R, values)
    c = sumchain.longest_chain(values, L, R)
    explained = run.run("sumchain", "explain", "--json", path)
    assert explained.returncode == 0
    assert c.certificate_bytes() == explained.stdout
    assert c.certificate() == json.loads(explained.stdout)
    assert c.length == int(run.solve("sumchain_segtree", path))
    p = c.positions.tolist()
    assert p == sorted(set(p)) and all(L <= int(values[a]) + int(values[b]) <= R for a, b in zip(p, p[1:]))
    # As a list of Python ints, a generator, or strided: the same chain.
    for other in (values.tolist(), (int(v) for v in values), np.repeat(values, 2)[::2]):
        assert sumchain.longest_chain(other, L, R).certificate_bytes() == explained.stdout


def tampered(certificate: dict):
    c = json.loads(json.dumps(certificate))
    yield "answer off by one", {**c, "answer": c["answer"] + 1}
    if len(c["chain"]) > 1:
        yield "a position dropped", {**c, "chain": c["chain"][1:], "answer": c["answer"] - 1}
        yield "positions swapped", {**c, "chain": [c["chain"][1], c["chain"][0]] + c["chain"][2:]}
    yield "L changed", {**c, "L": c["L"] + 1 if c["L"] < I64 - 1 else 0}
    yield "not JSON", '{"problem": "sumchain", "n": [}'


@pytest.mark.parametrize("L,R,values", [
    pytest.param(*sumchain.generate("random", 300, seed=1, L=-5, R=5, min=-10, max=10), id="random"),
    pytest.param(*EDGE_CASES["no values"], id="no values"),
    pytest.param(*EDGE_CASES["64-bit ends"], id="64-bit ends"),
])
def test_check_is_checks(run, L, R, values):
    path = run.sumchain_file(L, R, values)
    c = sumchain.longest_chain(values, L, R)
    certificates = [("valid", c.certificate_bytes())] + list(tampered(c.certificate()))
    # A shorter chain is valid, yet not the greatest.
    if c.length > 1:
        certificates.append(("short", {**c.certificate(), "chain": c.certificate()["chain"][:1], "answer": 1}))
    for what, certificate in certificates:
        text = certificate if isinstance(certificate, (bytes, str)) else json.dumps(certificate) + "\n"
        cert_path = run.file(text)
        for optimal in (False, True):
            command = run.run("sumchain", "check", *(["--optimal"] if optimal else []), path, cert_path)
            if command.returncode == 0:
                verdict = sumchain.check(values, L, R, certificate, optimal=optimal)
                assert verdict.line + "\n" == command.stdout.decode(), what
            else:
                assert command.returncode == 1, what
                with pytest.raises(CertificateError) as fault:
                    sumchain.check(values, L, R, cert_path, optimal=optimal)
                assert "sumchain check: " + str(fault.value) + "\n" == command.stderr.decode(), what


def test_the_instance_is_judged_as_the_command_judges_it(run):
    for L, R, values in [(-5, 5, [1, 2, -I64]), (I64 - 1, 0, [3, -1])]:
        command = run.run("sumchain", "explain", "--json", run.sumchain_file(L, R, values))
        with pytest.raises(ValueError) as fault:
            sumchain.longest_chain(np.array(values), L, R)
        assert "sumchain explain: " + str(fault.value) + "\n" == command.stderr.decode()


INPUT_FAULTS = [
    (lambda: sumchain.longest_chain([1, 2, -I64], -5, 5), ValueError,
     "value 3: R - value is outside the signed 64-bit range"),
    (lambda: sumchain.longest_chain([1, I64], 0, 0), OverflowError, 'value 2: "9223372036854775808" is not a 64-bit integer'),
    (lambda: sumchain.longest_chain(np.array([1, 2**64 - 1], dtype=np.uint64), 0, 0), OverflowError,
     'value 2: "18446744073709551615" is not a 64-bit integer'),
    (lambda: sumchain.longest_chain([1], I64, 0), OverflowError, 'L: "9223372036854775808" is not a 64-bit integer'),
    (lambda: sumchain.longest_chain([1], 0, "x"), TypeError, 'R: "x" is not an integer'),
    (lambda: sumchain.longest_chain([1, 2.5], 0, 0), TypeError, 'value 2: "2.5" is not an integer'),
    (lambda: sumchain.longest_chain(np.array([1.0, np.nan]), 0, 0), TypeError,
     "values: an array of integers, not float64"),
    (lambda: sumchain.longest_chain(np.zeros((2, 2), dtype=int), 0, 0), ValueError,
     "values: an array of shape (n,), not (2, 2)"),
    (lambda: sumchain.longest_chain(3, 0, 0), TypeError, None),
    (lambda: sumchain.check([1], 0, 0, "{"), CertificateError, None),
    (lambda: sumchain.generate("far-pair", 10), ValueError, None),
    (lambda: sumchain.generate("random", 5, L=I64), OverflowError, 'L: "9223372036854775808" is not a 64-bit integer'),
]


@pytest.mark.parametrize("call,error,message", INPUT_FAULTS)
def test_input_faults_are_exceptions(call, error, message):
    with pytest.raises(error) as fault:
        call()
    if message is not None:
        assert str(fault.value) == message
    gc.collect()
    assert sumchain.longest_chain([1, 2, 3], 0, 4).length == 2

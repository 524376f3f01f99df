#!/usr/bin/python3
"""Reference evaluator for PDF functions, written apart from the library's code.

Builds sampled, exponential, stitching and calculator functions (the calculator ones partly as random
programs), writes each as PDF objects and evaluates it here on random inputs. FunctionReferenceTest
parses the same objects with the library and compares the outputs and, for calculator programs, the
number of error messages of each evaluation.

    python3 tests/data/graphics/function_reference.py > tests/data/graphics/function_reference.txt

Output format, one function after another:
    function NAME NOBJECTS M N
    object HEX                      (NOBJECTS lines: objects 2, 3, ... of a file; 2 is the function)
    IN1 .. INm : OUT1 .. OUTn : MESSAGES
    end
"""

import math
import random
import sys

INT_MIN = -(2**31)
INT_MAX = 2**31 - 1
INF = float("inf")
NAN = float("nan")

# ---------------------------------------------------------------------------------------------------------------
# PDF text


def num(x):
    """A PDF number: integers as such, reals with at most six decimals (the PDF syntax has no exponent)."""
    if float(x) == int(x) and abs(x) < 2**31:
        return str(int(x))
    text = ("%.6f" % x).rstrip("0")
    return text


def arr(values):
    return "[" + " ".join(num(v) for v in values) + "]"


def stream(entries, data):
    return (b"<< " + entries.encode() + b" /Length " + str(len(data)).encode() + b" >>\nstream\n" + data +
            b"\nendstream")


def pdf_value(text):
    """The value of a number as num() wrote it."""
    return float(text)


# ---------------------------------------------------------------------------------------------------------------
# Sampled functions


def pack(samples, bps):
    """Big-endian bit packing through one arbitrary-precision integer."""
    total = 0
    for s in samples:
        total = (total << bps) | s
    nbits = len(samples) * bps
    pad = (-nbits) % 8
    total <<= pad
    return total.to_bytes((nbits + pad) // 8, "big") if nbits else b""


class Sampled:
    def __init__(self, rng, sizes, n, bps, domain, rng_range, encode=None, decode=None):
        self.m = len(sizes)
        self.n = n
        self.sizes = sizes
        self.bps = bps
        self.domain = domain
        self.range = rng_range
        self.encode = encode
        self.decode = decode
        count = n
        for s in sizes:
            count *= s
        top = (1 << bps) - 1
        self.raw = [rng.randint(0, top) for _ in range(count)]

    def objects(self):
        entries = "/FunctionType 0 /Domain %s /Range %s /Size %s /BitsPerSample %d" % (
            arr(sum(self.domain, [])), arr(sum(self.range, [])), arr(self.sizes), self.bps)
        if self.encode:
            entries += " /Encode " + arr(sum(self.encode, []))
        if self.decode:
            entries += " /Decode " + arr(sum(self.decode, []))
        return [stream(entries, pack(self.raw, self.bps))]

    def sample(self, grid, j):
        index = 0
        stride = self.n
        for i, e in enumerate(grid):
            index += e * stride
            stride *= self.sizes[i]
        return self.raw[index + j] / float((1 << self.bps) - 1)

    def __call__(self, x):
        encode = self.encode or [[0, s - 1] for s in self.sizes]
        decode = self.decode or self.range
        cells = []
        for i in range(self.m):
            d0, d1 = map(pdf_value, map(num, self.domain[i]))
            e0, e1 = map(pdf_value, map(num, encode[i]))
            t = (x[i] - d0) * ((e1 - e0) / (d1 - d0)) + e0
            t = min(max(t, 0.0), self.sizes[i] - 1.0)
            low = min(int(t), max(self.sizes[i] - 2, 0))
            cells.append((low, t - low))
        out = []
        for j in range(self.n):
            # Sum over the cell's corners of the sample times the product of its weights.
            value = 0.0
            for corner in range(1 << self.m):
                weight = 1.0
                grid = []
                for i, (low, f) in enumerate(cells):
                    far = (corner >> i) & 1
                    weight *= f if far else 1.0 - f
                    grid.append(min(low + far, self.sizes[i] - 1))
                value += weight * self.sample(grid, j)
            lo, hi = decode[j]
            y = lo + value * (hi - lo)
            out.append(min(max(y, self.range[j][0]), self.range[j][1]))
        return out


# ---------------------------------------------------------------------------------------------------------------
# Exponential and stitching functions


class Exponential:
    def __init__(self, domain, c0, c1, exponent, rng_range=None):
        self.m, self.n = 1, len(c0)
        self.domain, self.c0, self.c1, self.exponent, self.range = domain, c0, c1, exponent, rng_range

    def entries(self):
        text = "/FunctionType 2 /Domain %s /C0 %s /C1 %s /N %s" % (arr(self.domain), arr(self.c0), arr(self.c1),
                                                                   num(self.exponent))
        if self.range:
            text += " /Range " + arr(sum(self.range, []))
        return text

    def objects(self):
        return [("<< " + self.entries() + " >>").encode()]

    def __call__(self, x):
        t = min(max(x[0], self.domain[0]), self.domain[1])
        p = t if abs(self.exponent - 1) < 1e-10 else c_pow(t, self.exponent)
        out = []
        for i in range(self.n):
            y = self.c0[i] + p * (self.c1[i] - self.c0[i])
            if self.range:
                y = min(max(y, self.range[i][0]), self.range[i][1])
            out.append(y)
        return out


class Stitching:
    """Sub-functions given directly (exponentials) or as indirect objects (anything else)."""

    def __init__(self, domain, funcs, bounds, encode):
        self.m, self.n = 1, funcs[0].n
        self.domain, self.funcs, self.bounds, self.encode = domain, funcs, bounds, encode

    def objects(self):
        refs = []
        extra = []
        for f in self.funcs:
            if isinstance(f, Exponential):
                refs.append("<< " + f.entries() + " >>")
                continue
            sub = f.objects()
            # The sub-function's own objects follow, renumbered after the ones already placed.
            first = 3 + len(extra)
            refs.append("%d 0 R" % first)
            extra += renumber(sub, first)
        head = "<< /FunctionType 3 /Domain %s /Functions [%s] /Bounds %s /Encode %s >>" % (
            arr(self.domain), " ".join(refs), arr(self.bounds), arr(sum(self.encode, [])))
        return [head.encode()] + extra

    def __call__(self, x):
        t = x[0]
        t = min(t, self.domain[1])
        t = max(t, self.domain[0])
        edges = [self.domain[0]] + list(self.bounds) + [self.domain[1]]
        k = len(self.funcs)
        i = 0
        while i < k - 1 and not t < edges[i + 1]:
            i += 1
        e0, e1 = self.encode[i]
        width = edges[i + 1] - edges[i]
        u = e0 + ((t - edges[i]) * ((e1 - e0) / width) if width else 0.0)
        return self.funcs[i]([u])


def renumber(objects, first):
    """Objects written for object number 2 onwards, moved to start at `first`."""
    out = []
    for obj in objects:
        for old in range(len(objects) + 1, 2, -1):
            obj = obj.replace(b"%d 0 R" % old, b"%d 0 R" % (old - 2 + first))
        out.append(obj)
    return out


# ---------------------------------------------------------------------------------------------------------------
# The calculator


class CalcError(Exception):
    pass


def c_div(a, b):
    try:
        return a / b
    except ZeroDivisionError:
        if a != a or a == 0:
            return NAN
        return INF if (a > 0) == (math.copysign(1.0, b) > 0) else -INF


def odd_integer(y):
    return y == y and abs(y) != INF and y == math.floor(y) and int(y) % 2 == 1


def c_pow(x, y):
    try:
        return math.pow(x, y)
    except OverflowError:
        return -INF if x < 0 and odd_integer(y) else INF
    except ValueError:
        if x == 0:
            return math.copysign(INF, x) if odd_integer(y) else INF
        return NAN


def c_math(fn, x):
    try:
        return fn(x)
    except (ValueError, OverflowError):
        if fn in (math.log, math.log10):
            return -INF if x == 0 else NAN
        return NAN


def whole(fn, x):
    """floor or ceil kept as a double (infinities and NaN unchanged)."""
    if x != x or abs(x) == INF:
        return x
    return float(fn(x))


def saturate(x):
    if x != x:
        return 0
    if x >= 2.0**31:
        return INT_MAX
    if x <= -(2.0**31) - 1:
        return INT_MIN
    return int(x)


def fits(v):
    return INT_MIN <= v <= INT_MAX


def signed32(v):
    v &= 0xFFFFFFFF
    return v - 2**32 if v & 0x80000000 else v


class Stack:
    """Entries are (type, value) with type 'b', 'i' or 'r'."""

    def __init__(self):
        self.s = []
        self.messages = 0

    def report(self):
        self.messages += 1

    def push(self, t, v):
        if len(self.s) == 100:
            self.report()
        else:
            self.s.append((t, v))

    def pop_typed(self, types, default):
        if not self.s:
            self.report()
            return default
        t, v = self.s[-1]
        if t not in types:
            self.report()
            return default
        self.s.pop()
        return float(v) if t == "i" and "r" in types else v

    def pop_bool(self):
        return self.pop_typed("b", False)

    def pop_int(self):
        return self.pop_typed("i", 0)

    def pop_num(self):
        return self.pop_typed("ir", 0.0)

    def top(self, k, types):
        return len(self.s) >= k and all(self.s[-1 - i][0] in types for i in range(k))


def run_op(st, op):
    ints2 = st.top(2, "i")
    if op in ("add", "sub"):
        if ints2:
            b, a = st.pop_int(), st.pop_int()
            r = a + b if op == "add" else a - b
            st.push("i", r) if fits(r) else st.push("r", float(a) + b if op == "add" else float(a) - b)
        else:
            b, a = st.pop_num(), st.pop_num()
            st.push("r", a + b if op == "add" else a - b)
    elif op == "mul":
        if ints2:
            b, a = st.pop_int(), st.pop_int()
            if fits(a * b):
                st.push("i", a * b)
            else:
                st.report()
                st.push("i", 0)
        else:
            b, a = st.pop_num(), st.pop_num()
            st.push("r", a * b)
    elif op == "div":
        b, a = st.pop_num(), st.pop_num()
        st.push("r", c_div(a, b))
    elif op in ("idiv", "mod"):
        b, a = st.pop_int(), st.pop_int()
        if b == 0 or (op == "idiv" and a == INT_MIN and b == -1):
            return
        if op == "mod" and a == INT_MIN and b == -1:
            st.report()
            st.push("i", 0)
            return
        q = abs(a) // abs(b)
        if op == "idiv":
            st.push("i", -q if (a < 0) != (b < 0) else q)
        else:
            r = abs(a) % abs(b)
            st.push("i", -r if a < 0 else r)
    elif op in ("abs", "neg"):
        if st.top(1, "i"):
            x = st.pop_int()
            r = abs(x) if op == "abs" else -x
            st.push("i", r) if fits(r) else st.push("r", float(r))
        else:
            x = st.pop_num()
            st.push("r", abs(x) if op == "abs" else -x)
    elif op in ("ceiling", "floor", "round", "truncate"):
        if st.top(1, "i"):
            return
        x = st.pop_num()
        if op == "ceiling":
            r = whole(math.ceil, x)
        elif op == "floor":
            r = whole(math.floor, x)
        elif op == "round":
            r = whole(math.floor, x + 0.5) if x >= 0 else whole(math.ceil, x - 0.5)
        else:
            r = whole(math.floor, x) if x >= 0 else whole(math.ceil, x)
        st.push("r", r)
    elif op == "cvi":
        if not st.top(1, "i"):
            st.push("i", saturate(st.pop_num()))
    elif op == "cvr":
        if not st.top(1, "r"):
            st.push("r", st.pop_num())
    elif op in ("sqrt", "ln", "log"):
        fn = {"sqrt": math.sqrt, "ln": math.log, "log": math.log10}[op]
        st.push("r", c_math(fn, st.pop_num()))
    elif op == "exp":
        e, base = st.pop_num(), st.pop_num()
        st.push("r", c_pow(base, e))
    elif op in ("sin", "cos"):
        x = st.pop_num()
        st.push("r", c_math(math.sin if op == "sin" else math.cos, x * math.pi / 180))
    elif op == "atan":
        den, nm = st.pop_num(), st.pop_num()
        r = math.atan2(nm, den) * 180 / math.pi
        st.push("r", r + 360 if r < 0 else r)
    elif op == "bitshift":
        s, v = st.pop_int(), st.pop_int()
        if 0 < s <= 31:
            st.push("i", signed32((v & 0xFFFFFFFF) << s))
        elif -31 <= s < 0:
            st.push("i", signed32((v & 0xFFFFFFFF) >> -s))
        elif s == 0:
            st.push("i", v)
        else:
            st.report()
            st.push("i", 0)
    elif op in ("and", "or", "xor"):
        if ints2:
            b, a = st.pop_int(), st.pop_int()
            st.push("i", {"and": a & b, "or": a | b, "xor": a ^ b}[op])
        else:
            b, a = st.pop_bool(), st.pop_bool()
            st.push("b", {"and": a and b, "or": a or b, "xor": a != b}[op])
    elif op == "not":
        if st.top(1, "i"):
            st.push("i", ~st.pop_int())
        else:
            st.push("b", not st.pop_bool())
    elif op in ("eq", "ne"):
        if ints2:
            b, a = st.pop_int(), st.pop_int()
        elif st.top(2, "ir"):
            b, a = st.pop_num(), st.pop_num()
        else:
            b, a = st.pop_bool(), st.pop_bool()
        st.push("b", (a == b) == (op == "eq"))
    elif op in ("ge", "gt", "le", "lt"):
        if ints2:
            b, a = st.pop_int(), st.pop_int()
        else:
            b, a = st.pop_num(), st.pop_num()
        st.push("b", {"ge": a >= b, "gt": a > b, "le": a <= b, "lt": a < b}[op])
    elif op in ("true", "false"):
        st.push("b", op == "true")
    elif op == "pop":
        if st.s:
            st.s.pop()
        else:
            st.report()
    elif op == "dup":
        if not st.s:
            st.report()
        else:
            st.push(*st.s[-1])
    elif op == "exch":
        if len(st.s) >= 2:
            st.s[-1], st.s[-2] = st.s[-2], st.s[-1]
    elif op == "copy":
        k = st.pop_int()
        if k > 0:
            if k > len(st.s):
                st.report()
            elif k > 100 - len(st.s):
                st.report()
            else:
                st.s += st.s[-k:]
        elif k < 0:
            if -k > len(st.s):
                st.report()
            else:
                del st.s[len(st.s) + k:]
    elif op == "index":
        if st.top(1, "i"):
            i = st.s[-1][1]
            if i < 0 or i >= len(st.s) - 1:
                st.report()
            else:
                st.s[-1] = st.s[-2 - i]
        else:
            st.pop_int()
            if not st.s:
                st.report()
            else:
                st.push(*st.s[-1])
    elif op == "roll":
        j, k = st.pop_int(), st.pop_int()
        if 1 <= k <= 100 and j != INT_MIN and k <= len(st.s) and j % k:
            group = st.s[len(st.s) - k:]
            shift = j % k
            st.s[len(st.s) - k:] = group[-shift:] + group[:-shift]
    else:
        raise CalcError(op)


def run(st, items):
    for item in items:
        kind = item[0]
        if kind == "int":
            st.push("i", item[1])
        elif kind == "real":
            st.push("r", float(item[1]))
        elif kind == "op":
            run_op(st, item[1])
        elif kind == "if":
            if st.pop_bool():
                run(st, item[1])
        else:
            run(st, item[1] if st.pop_bool() else item[2])


def program_text(items):
    words = []
    for item in items:
        if item[0] == "int":
            words.append(str(item[1]))
        elif item[0] in ("real", "op"):
            words.append(item[1])
        elif item[0] == "if":
            words.append("{ " + program_text(item[1]) + " } if")
        else:
            words.append("{ " + program_text(item[1]) + " } { " + program_text(item[2]) + " } ifelse")
    return " ".join(words)


# Operators by the operand types at the top of the stack they suit best ('n' a number, 'i' an integer).
SUITS = {
    "add": "nn", "sub": "nn", "mul": "nn", "div": "nn", "idiv": "ii", "mod": "ii", "abs": "n", "neg": "n",
    "ceiling": "n", "floor": "n", "round": "n", "truncate": "n", "cvi": "n", "cvr": "n", "sqrt": "n", "ln": "n",
    "log": "n", "exp": "nn", "sin": "n", "cos": "n", "atan": "nn", "bitshift": "ii", "and": "ii", "or": "ii",
    "xor": "ii", "not": "i", "eq": "nn", "ne": "nn", "ge": "nn", "gt": "nn", "le": "nn", "lt": "nn",
    "true": "", "false": "", "pop": "x", "dup": "x", "exch": "xx", "copy": "i", "index": "i", "roll": "ii",
}


def random_program(rng, depth, nInputs):
    """Mostly well-typed code: a guess at the stack's types steers the choice, some picks are random."""
    types = ["r"] * nInputs if depth == 0 else ["r", "r"]

    def suits(op):
        want = SUITS[op]
        if len(types) < len(want):
            return False
        for k, w in enumerate(reversed(want)):
            t = types[-1 - k]
            if (w == "i" and t != "i") or (w == "n" and t == "b"):
                return False
        return True

    items = []
    for _ in range(rng.randint(6, 22) if depth == 0 else rng.randint(1, 6)):
        r = rng.random()
        if r < 0.16:
            v = rng.choice([rng.randint(-20, 20), rng.randint(-20, 20), rng.randint(INT_MIN, INT_MAX),
                            rng.choice([INT_MIN, INT_MAX, 65536, -1, 31, 32, -32])])
            items.append(("int", v))
            types.append("i")
        elif r < 0.30:
            items.append(("real", "%.3f" % rng.uniform(-50, 50)))
            types.append("r")
        elif r < 0.33:
            items.append(("op", rng.choice(["true", "false"])))
            types.append("b")
        elif r < 0.40:
            # Integer operators need integers: the inputs are reals, so make some.
            items.append(("op", "cvi"))
            simulate(types, "cvi")
            items.append(("int", rng.choice([rng.randint(-40, 40), rng.randint(INT_MIN, INT_MAX), -31, 31, 32, 0])))
            op = rng.choice(["idiv", "mod", "bitshift", "and", "or", "xor", "add", "sub", "mul", "eq", "lt"])
            types.append("i")
            items.append(("op", op))
            simulate(types, op)
        elif r < 0.47 and depth < 3 and types and types[-1] == "b":
            types.pop()
            if rng.random() < 0.5:
                items.append(("if", random_program(rng, depth + 1, 0)))
            else:
                items.append(("ifelse", random_program(rng, depth + 1, 0), random_program(rng, depth + 1, 0)))
        else:
            common = [op for op in SUITS if op not in ("true", "false", "pop", "dup", "exch")]
            ops = [op for op in common if suits(op)] if rng.random() < 0.93 else list(SUITS)
            if not ops or rng.random() < 0.1:
                ops = ["pop", "dup", "exch"]
            op = rng.choice(ops)
            if op in ("copy", "index", "roll"):
                # Small counts keep these from failing every time; what they move is not followed.
                items.append(("int", rng.randint(-1, 3)))
                if op == "roll":
                    items.append(("int", rng.randint(-3, 3)))
                items.append(("op", op))
                continue
            items.append(("op", op))
            simulate(types, op)
    return items


def simulate(types, op):
    """The operand types after op, as far as they can be told without running it."""
    operands = types[max(0, len(types) - len(SUITS[op])):]
    del types[len(types) - len(operands):]
    if op in ("eq", "ne", "ge", "gt", "le", "lt", "true", "false"):
        types.append("b")
    elif op in ("idiv", "mod", "bitshift", "and", "or", "xor", "not", "cvi"):
        types.append("i")
    elif op in ("add", "sub", "mul", "abs", "neg", "ceiling", "floor", "round", "truncate"):
        types.append("i" if operands and all(t == "i" for t in operands) else "r")
    elif op == "dup":
        types += operands * 2
    elif op == "exch":
        types += operands[::-1]
    elif op != "pop":
        types.append("r")


class Calculator:
    def __init__(self, items, m, n, domain, rng_range):
        self.items, self.m, self.n, self.domain, self.range = items, m, n, domain, rng_range
        self.cached = None

    def objects(self):
        entries = "/FunctionType 4 /Domain %s /Range %s" % (arr(sum(self.domain, [])), arr(sum(self.range, [])))
        return [stream(entries, ("{ " + program_text(self.items) + " }").encode())]

    def evaluate(self, x):
        """Outputs and the number of messages, with the one-entry cache of the last input."""
        if self.cached and self.cached[0] == x:
            return self.cached[1], 0
        st = Stack()
        for v in x:
            st.push("r", v)
        run(st, self.items)
        out = [0.0] * self.n
        for i in range(self.n - 1, -1, -1):
            y = st.pop_num()
            out[i] = min(max(y, self.range[i][0]), self.range[i][1]) if y == y else y
        self.cached = (list(x), out)
        return out, st.messages

    def prime(self):
        self.evaluate([d[0] for d in self.domain])


# ---------------------------------------------------------------------------------------------------------------
# The fixture


def fmt(x):
    if x != x:
        return "nan"
    if abs(x) == INF:
        return "inf" if x > 0 else "-inf"
    return repr(float(x))


def grid_input(rng, lo, hi):
    """A point on a grid of 2^-10 over the domain widened by a fifth on each side: short and exact."""
    width = hi - lo
    x = rng.uniform(lo - 0.2 * width, hi + 0.2 * width)
    return round(x * 1024) / 1024


def emit(out, rng, name, func, count, domains):
    objects = func.objects()
    out.write("function %s %d %d %d\n" % (name, len(objects), func.m, func.n))
    for obj in objects:
        out.write("object %s\n" % obj.hex())
    if isinstance(func, Calculator):
        func.prime()
    for k in range(count):
        x = [grid_input(rng, lo, hi) for lo, hi in domains]
        if k % 50 == 7:
            x = [lo for lo, _ in domains]
        if isinstance(func, Calculator):
            y, messages = func.evaluate(x)
        else:
            y, messages = func(x), 0
        out.write("%s : %s : %d\n" % (" ".join(fmt(v) for v in x), " ".join(fmt(v) for v in y), messages))
    out.write("end\n")


def main():
    rng = random.Random(20261226)
    out = sys.stdout
    out.write("# Made by tests/data/graphics/function_reference.py; do not edit.\n")

    unit = [0, 1]
    sampled = [
        ("sampled-1in-3out-8bit", Sampled(rng, [17], 3, 8, [unit], [unit] * 3)),
        ("sampled-2in-1out-12bit", Sampled(rng, [5, 7], 1, 12, [[-1, 1], [0, 10]], [[0, 2]],
                                           encode=[[4, 0], [1, 6]], decode=[[-0.5, 2.5]])),
        ("sampled-3in-2out-16bit", Sampled(rng, [3, 4, 2], 2, 16, [unit] * 3, [[-1, 1], [0, 100]])),
        ("sampled-4in-3out-4bit", Sampled(rng, [4, 3, 3, 2], 3, 4, [unit] * 4, [unit] * 3)),
        ("sampled-3in-1out-size1-1bit", Sampled(rng, [3, 1, 2], 1, 1, [unit, [0, 5], unit], [unit])),
        ("sampled-1in-2out-32bit", Sampled(rng, [9], 2, 32, [[2, -2]], [[0, 1], [-3, 3]],
                                           decode=[[0, 1], [-4, 4]])),
        ("sampled-2in-2out-7bit", Sampled(rng, [6, 5], 2, 7, [[0, 3], [0, 1]], [unit, unit])),
    ]
    for name, f in sampled:
        emit(out, rng, name, f, 300, f.domain)

    exponentials = [
        ("exponential-gamma", Exponential([0, 1], [0, 0.2, 1], [1, 0.7, 0], 2.2)),
        ("exponential-linear", Exponential([0, 1], [0.1, 0.9, 0.5, 0], [0.9, 0.1, 0.5, 1], 1)),
        ("exponential-cubic-clipped", Exponential([-2, 2], [0], [1], 3, [[-5, 5]])),
        ("exponential-sqrt", Exponential([0, 4], [1, -1], [3, 2], 0.5, [[0, 2.5], [-1, 2]])),
    ]
    for name, f in exponentials:
        emit(out, rng, name, f, 500, [f.domain])

    seg = [Exponential([0, 1], [0, 1, 0], [1, 0, 0.5], 1), Exponential([0, 1], [1, 0, 0.5], [0.2, 0.3, 1], 1.7),
           Exponential([-1, 1], [0.2, 0.3, 1], [0, 0, 0], 0.6)]
    stitchings = [
        ("stitching-three-segments", Stitching([0, 1], seg, [0.371, 0.658], [[0, 1], [1, 0], [-0.5, 0.75]])),
        ("stitching-nested-and-sampled", Stitching(
            [-1, 2],
            [Sampled(rng, [6], 1, 8, [unit], [unit]),
             Stitching([0, 1], [Exponential([0, 1], [0], [1], 2), Exponential([0, 1], [1], [0.4], 1)], [0.437],
                       [[0, 1], [0, 1]]),
             Exponential([0, 3], [0.3], [0.9], 1.3)],
            [0.213, 1.291], [[0, 1], [1, 0], [0, 3]])),
    ]
    for name, f in stitchings:
        emit(out, rng, name, f, 1000, [f.domain])

    tint = [("op", "dup"), ("real", "0.9"), ("op", "mul"), ("op", "exch"), ("op", "dup"), ("real", "0.25"),
            ("op", "mul"), ("op", "exch"), ("op", "dup"), ("real", "0.05"), ("op", "mul"), ("op", "exch"),
            ("real", "0.6"), ("op", "mul")]
    emit(out, rng, "calculator-tint", Calculator(tint, 1, 4, [unit], [unit] * 4), 200, [unit])
    for k in range(60):
        m = rng.randint(1, 3)
        n = rng.randint(1, 3)
        domains = [[-10, 10]] * m
        f = Calculator(random_program(rng, 0, m), m, n, domains, [[-1000000, 1000000]] * n)
        emit(out, rng, "calculator-random-%d" % k, f, 50, domains)


if __name__ == "__main__":
    main()

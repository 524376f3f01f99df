// PDF functions as PostScript procedures, so that tint transforms, transfer functions and shading colours are
// evaluated by the printer: each procedure takes the function's inputs from the stack and leaves its outputs.

#include <algorithm>
#include <string>

#include "base/Error.h"
#include "graphics/Function.h"
#include "graphics/PostScriptFunction.h"
#include "postscript/PSOutputDev.h"

namespace {

// The unrolled interpolation of a sampled function fetches 2^m corners for each of its n outputs. Real tint
// transforms have a handful of inputs; a few bytes of PDF can declare sixteen inputs and 32 outputs, which
// would write a gigabyte of code for every use.
constexpr long long maxSampledCornerFetches = 1 << 14;

// A calculator program without its comments. Every % up to the next CR or LF goes: PostScript also ends a
// comment at a form feed, and whatever the library's reader skipped after one would run on the printer.
std::string withoutComments(const std::string &code)
{
    std::string out;
    out.reserve(code.size());
    bool inComment = false;
    for (const char c : code) {
        if (inComment) {
            if (c == '\n' || c == '\r') {
                inComment = false;
                // The line end is kept so that the tokens on either side of a comment stay apart;
                // without it "add%x" followed by "sub" on the next line would become "addsub".
                out.push_back(c);
            }
        } else if (c == '%') {
            inComment = true;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

} // namespace

// Maps the n values on top of the stack from their ranges to 0..1. Each round rolls the lowest of
// the n to the top and rescales it there, so after n rounds they are back in order. With a range
// of -100..100, a value of 50 becomes (50 + 100) / 200 = 0.75.
void PSOutputDev::writeInversionTail(const Function *func, int n)
{
    for (int i = 0; i < n; ++i) {
        writePSFmt("{0:d} -1 roll ", n);
        writePSFmt("{0:.6g} sub {1:.6g} div ", func->getRangeMin(i), func->getRangeMax(i) - func->getRangeMin(i));
    }
}

// Writes one procedure and leaves it on the printer's operand stack for the caller to bind or use;
// a null func writes nothing. Sample arrays and sub-functions are defined ahead of it. The
// exponential and stitching kinds honour invert only when the function has a range, and the
// identity ignores it.
void PSOutputDev::cvtFunction(const Function *func, bool invert)
{
    if (!func) {
        return;
    }
    switch (func->getKind()) {
    case Function::kindIdentity:
        writePS("{}\n");
        break;

    case Function::kindSampled: {
        const auto *f = static_cast<const SampledFunction *>(func);
        const int m = f->getInputSize();
        const int n = f->getOutputSize();
        // The input count is tested first, which keeps the shift in bounds. A product of exactly
        // 16384 still passes.
        if (m < 1 || m > SampledFunction::maxSampledInputs ||
            (1LL << m) * std::max(n, 1) > maxSampledCornerFetches) {
            error(errSyntaxError, -1, "Sampled function of {0:d} inputs and {1:d} outputs is too large for PostScript",
                  m, n);
            // Its value at the middle of the domain, whatever the inputs.
            double in[Function::maxArgs] = {}, out[Function::maxArgs] = {};
            for (int i = 0; i < m && i < Function::maxArgs; ++i) {
                in[i] = (f->getDomainMin(i) + f->getDomainMax(i)) / 2;
            }
            func->copy()->transform(in, out);
            writePS("{ ");
            // The constant form keeps the stack effect of the full procedure: m inputs come off
            // and n outputs go on.
            for (int i = 0; i < m; ++i) {
                writePS("pop ");
            }
            for (int i = 0; i < n; ++i) {
                writePSFmt("{0:.6g} ", out[i]);
            }
            writePS("}\n");
            break;
        }
        // The procedure looks its samples up by name when it runs, so the name must not be reused
        // by a later function.
        const int N = nextFunc++;
        writePSFmt("/nurkSamples{0:d} [\n", N);
        const double *samples = f->getSamples();
        for (int i = 0; i < f->getSampleNumber(); ++i) {
            writePSFmt("{0:.6g}\n", samples[i]);
        }
        writePS("] def\n");
        // Two work arrays, 2m corner indices and m fractions, are rolled beneath the inputs. For m
        // = 2 the stack then holds indices, fractions, x0, x1.
        writePSFmt("{{ {0:d} array {1:d} array {2:d} 2 roll\n", 2 * m, m, m + 2);
        // The last input is on top, so the inputs are used up from the highest index down.
        for (int i = m - 1; i >= 0; --i) {
            writePSFmt("{0:.6g} sub {1:.6g} mul {2:.6g} add\n", f->getDomainMin(i),
                       (f->getEncodeMax(i) - f->getEncodeMin(i)) / (f->getDomainMax(i) - f->getDomainMin(i)),
                       f->getEncodeMin(i));
            writePSFmt("dup 0 lt {{ pop 0 }} {{ dup {0:d} gt {{ pop {1:d} }} if }} ifelse\n",
                       f->getSampleSize(i) - 1, f->getSampleSize(i) - 1);
            // Leaves floor, ceiling and fraction: an encoded 127.5 becomes 127 128 0.5. The three
            // puts then store them from the top down, and their index operands follow the
            // shrinking stack.
            writePS("dup floor cvi exch dup ceiling cvi exch 2 index sub\n");
            writePSFmt("{0:d} index {1:d} 3 2 roll put\n", i + 3, i);
            writePSFmt("{0:d} index {1:d} 3 2 roll put\n", i + 3, 2 * i + 1);
            writePSFmt("{0:d} index {1:d} 3 2 roll put\n", i + 2, 2 * i);
        }
        for (int i = 0; i < n; ++i) {
            // Bit k of j picks the floor (0) or the ceiling (1) for input k. Adding i + j to the
            // index operands steps over the outputs already finished and the corners already
            // fetched.
            for (int j = 0; j < (1 << m); ++j) {
                writePSFmt("nurkSamples{0:d}\n", N);
                writePSFmt("{0:d} index {1:d} get\n", i + j + 2, 2 * (m - 1) + ((j >> (m - 1)) & 1));
                // The first input varies fastest. With sizes 4 and 3, corner (1, 2) is sample 2 *
                // 4 + 1 = 9; with three outputs, the second one is found at 9 * 3 + 1 = 28.
                for (int k = m - 2; k >= 0; --k) {
                    writePSFmt("{0:d} mul {1:d} index {2:d} get add\n", f->getSampleSize(k), i + j + 3,
                               2 * k + ((j >> k) & 1));
                }
                if (n > 1) {
                    writePSFmt("{0:d} mul {1:d} add ", n, i);
                }
                writePS("get\n");
            }
            // Folds the corners in pairs, one input per pass, starting with input 0, whose two
            // corners are neighbours. The top pair lo, hi becomes hi * f + lo * (1 - f), and the
            // roll puts the result beneath the remaining corners. This brings up the next pair and
            // keeps the order for the next pass: 4 corners become 2, then 1.
            for (int j = 0; j < m; ++j) {
                for (int p = 0; p < (1 << (m - j)); p += 2) {
                    writePSFmt("{0:d} index {1:d} get dup\n", i + (1 << (m - j)) - p / 2, j);
                    writePS("3 2 roll mul exch 1 exch sub 3 2 roll mul add\n");
                    writePSFmt("{0:d} 1 roll\n", (1 << (m - j)) - 1 - p / 2);
                }
            }
            writePSFmt("{0:.6g} mul {1:.6g} add\n", f->getDecodeMax(i) - f->getDecodeMin(i), f->getDecodeMin(i));
            writePSFmt("dup {0:.6g} lt {{ pop {1:.6g} }} {{ dup {2:.6g} gt {{ pop {3:.6g} }} if }} ifelse\n",
                       f->getRangeMin(i), f->getRangeMin(i), f->getRangeMax(i), f->getRangeMax(i));
        }
        // Lifts the two work arrays above the n outputs so that they can be dropped.
        writePSFmt("{0:d} {1:d} roll pop pop \n", n + 2, n);
        if (invert && n > 0) {
            writeInversionTail(func, n);
        }
        writePS("}\n");
        break;
    }

    case Function::kindExponential: {
        const auto *f = static_cast<const ExponentialFunction *>(func);
        const int n = f->getOutputSize();
        writePSFmt("{{ dup {0:.6g} lt {{ pop {1:.6g} }} {{ dup {2:.6g} gt {{ pop {3:.6g} }} if }} ifelse\n",
                   f->getDomainMin(0), f->getDomainMin(0), f->getDomainMax(0), f->getDomainMax(0));
        // The clamped input stays beneath the outputs, so after i results it is at index i. With
        // exponent 2, C0 = 0 and C1 = 0.8, an input of 0.5 gives 0.25 * 0.8 = 0.2.
        for (int i = 0; i < n; ++i) {
            writePSFmt("{0:d} index {1:.6g} exp {2:.6g} mul {3:.6g} add\n", i, f->getE(), f->getC1()[i] - f->getC0()[i],
                       f->getC0()[i]);
            if (f->getHasRange()) {
                writePSFmt("dup {0:.6g} lt {{ pop {1:.6g} }} {{ dup {2:.6g} gt {{ pop {3:.6g} }} if }} ifelse\n",
                           f->getRangeMin(i), f->getRangeMin(i), f->getRangeMax(i), f->getRangeMax(i));
            }
        }
        writePSFmt("{0:d} {1:d} roll pop \n", n + 1, n);
        if (invert && f->getHasRange()) {
            writeInversionTail(func, n);
        }
        writePS("}\n");
        break;
    }

    case Function::kindStitching: {
        const auto *f = static_cast<const StitchingFunction *>(func);
        const int k = f->getNumFuncs();
        const int N = nextFunc++;
        for (int i = 0; i < k; ++i) {
            // The recursion leaves the sub-function's procedure on the stack, where exch def binds
            // it. Sub-functions are not inverted, because the tail below is applied once to the
            // stitched result.
            cvtFunction(f->getFunc(i), false);
            writePSFmt("/nurkFunc{0:d}_{1:d} exch def\n", N, i);
        }
        writePSFmt("{{ dup {0:.6g} lt {{ pop {1:.6g} }} {{ dup {2:.6g} gt {{ pop {3:.6g} }} if }} ifelse\n",
                   f->getDomainMin(0), f->getDomainMin(0), f->getDomainMax(0), f->getDomainMax(0));
        const double *bounds = f->getBounds();
        const double *encode = f->getEncode();
        const double *scale = f->getScale();
        // Writes a nested ifelse chain in which a value equal to a bound goes to the next
        // function. With bounds 0, 0.5, 1, scales of 2 and encodings starting at 0, an input of
        // 0.75 fails the test against 0.5 and reaches the second function as (0.75 - 0.5) * 2 =
        // 0.5.
        for (int i = 0; i < k - 1; ++i) {
            writePSFmt("dup {0:.6g} lt {{ {1:.6g} sub {2:.6g} mul {3:.6g} add nurkFunc{4:d}_{5:d} }} {{\n",
                       bounds[i + 1], bounds[i], scale[i], encode[2 * i], N, i);
        }
        const int last = k > 1 ? k - 1 : 0;
        if (k > 0) {
            writePSFmt("{0:.6g} sub {1:.6g} mul {2:.6g} add nurkFunc{3:d}_{4:d}\n", bounds[last], scale[last],
                       encode[2 * last], N, last);
        }
        for (int i = 0; i < k - 1; ++i) {
            writePS("} ifelse\n");
        }
        if (invert && f->getHasRange()) {
            writeInversionTail(func, f->getOutputSize());
        }
        writePS("}\n");
        break;
    }

    case Function::kindPostScript: {
        const auto *f = static_cast<const PostScriptFunction *>(func);
        const std::string code = withoutComments(f->getCodeString());
        if (!invert) {
            writePS(code);
            writePS("\n");
        } else {
            // The program brings its own braces, so the last one is cut off, the tail goes inside
            // the same procedure and a new brace closes it. Comments are already gone, so a brace
            // inside one cannot be taken for the last.
            const size_t close = code.rfind('}');
            writePS(close == std::string::npos ? std::string_view(code) : std::string_view(code).substr(0, close));
            writePS("\n");
            writeInversionTail(func, f->getOutputSize());
            writePS("}\n");
        }
        break;
    }
    }
}

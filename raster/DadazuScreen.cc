#include "raster/DadazuScreen.h"

#include <algorithm>
#include <cstring>

#include "base/SaturatingCast.h"
#include "base/gmem.h"
#include "base/grandom.h"

namespace {

constexpr DadazuScreenParams defaultParams = {dadazuScreenDispersed, 2, 2};

// Keeps size × size within a signed 32-bit count; larger requests are refused by the allocation.
constexpr int maxScreenSize = 1 << 16;

// A work array from the checked allocator, freed on every path out of the construction.
template <typename T> class WorkArray
{
public:
    explicit WorkArray(int n) : p(static_cast<T *>(checkedAllocArray(n, static_cast<int>(sizeof(T))))) {}
    ~WorkArray() { std::free(p); }
    WorkArray(const WorkArray &) = delete;
    WorkArray &operator=(const WorkArray &) = delete;
    explicit operator bool() const { return p != nullptr; }
    T &operator[](int i) { return p[i]; }
    T *get() { return p; }

private:
    T *p;
};

// Uniform doubles in [0, 1) for the shuffle: the thread's generator by default, a fixed sequence when seeded.
class ShuffleSource
{
public:
    explicit ShuffleSource(std::optional<std::uint64_t> seed) : seeded(seed.has_value()), state(seed.value_or(0)) {}
    double next()
    {
        if (!seeded) {
            return randomUnitDouble();
        }
        // splitmix64
        std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        z ^= z >> 31;
        return static_cast<double>(z >> 11) * 0x1.0p-53;
    }

private:
    bool seeded;
    std::uint64_t state;
};

// Per axis the shorter way round the tiled matrix.
int wrapDistance2(int x0, int y0, int x1, int y1, int size)
{
    int dx = std::abs(x1 - x0);
    int dy = std::abs(y1 - y0);
    dx = std::min(dx, size - dx);
    dy = std::min(dy, size - dy);
    return dx * dx + dy * dy;
}

} // namespace

DadazuScreen::DadazuScreen(const DadazuScreenParams *paramsA) : params(paramsA ? *paramsA : defaultParams) {}

DadazuScreen::DadazuScreen(const DadazuScreen &other)
    : params(other.params), size(other.size), sizeM1(other.sizeM1), log2Size(other.log2Size), built(other.built),
      randomSeed(other.randomSeed)
{
    if (other.mat) {
        mat.reset(static_cast<unsigned char *>(checkedAllocCount(size, size, true)));
        if (mat) {
            std::memcpy(mat.get(), other.mat.get(), static_cast<size_t>(size) * static_cast<size_t>(size));
        }
    }
}

DadazuScreen::~DadazuScreen() = default;

int DadazuScreen::getSize()
{
    if (!built) {
        createMatrix();
    }
    return mat ? size : 0;
}

int DadazuScreen::getLog2Size()
{
    if (!built) {
        createMatrix();
    }
    return mat ? log2Size : 0;
}

unsigned char DadazuScreen::getThreshold(int x, int y)
{
    if (!built) {
        createMatrix();
    }
    return mat ? mat.get()[((y & sizeM1) << log2Size) + (x & sizeM1)] : 0;
}

void DadazuScreen::createMatrix()
{
    built = true;
    size = 2;
    log2Size = 1;
    auto doubleSize = [this] {
        size <<= 1;
        ++log2Size;
    };
    if (params.size >= 3) {
        while (size < params.size && size < maxScreenSize) {
            doubleSize();
        }
    }
    auto allocate = [this] { mat.reset(static_cast<unsigned char *>(checkedAllocCount(size, size, true))); };
    switch (params.type) {
    case dadazuScreenDispersed:
        allocate();
        if (mat) {
            buildDispersedMatrix(size / 2, size / 2, 1, size / 2, 1);
        }
        break;
    case dadazuScreenClustered:
        allocate();
        if (mat) {
            buildClusteredMatrix();
        }
        break;
    case dadazuScreenStochasticClustered:
        while (size < 2 * static_cast<long long>(params.dotRadius) && size < maxScreenSize) {
            doubleSize();
        }
        allocate();
        if (mat) {
            buildStochasticClusteredMatrix(params.dotRadius);
        }
        break;
    }
    if (!mat) {
        size = sizeM1 = log2Size = 0;
        return;
    }
    sizeM1 = size - 1;
    unsigned char *m = mat.get();
    for (int i = 0, n = size * size; i < n; ++i) {
        if (m[i] == 0) {
            m[i] = 1;
        }
    }
}

// Each level splits the cells of the previous one in four, offsetting the values so that successive
// thresholds are spread as far apart as possible.
void DadazuScreen::buildDispersedMatrix(int i, int j, int val, int delta, int offset)
{
    if (delta == 0) {
        const long long n = static_cast<long long>(size) * size - 1;
        mat.get()[(i << log2Size) + j] = static_cast<unsigned char>(1 + (254LL * (val - 1)) / n);
        return;
    }
    const int d = delta / 2;
    const int o = 4 * offset;
    buildDispersedMatrix(i, j, val, d, o);
    buildDispersedMatrix((i + delta) % size, (j + delta) % size, val + offset, d, o);
    buildDispersedMatrix((i + delta) % size, j, val + 2 * offset, d, o);
    buildDispersedMatrix((i + 2 * delta) % size, (j + delta) % size, val + 3 * offset, d, o);
}

void DadazuScreen::buildClusteredMatrix()
{
    const int h = size / 2;
    const int cells = h * size;
    WorkArray<double> dist(cells);
    WorkArray<int> order(cells);
    if (!dist || !order) {
        mat.reset();
        return;
    }
    // Squared distance of each left-half cell centre from the centre of the dot it belongs to.
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < h; ++x) {
            double dotX = h, dotY = h;
            if (y < h) {
                if (x < h - 1 - y) {
                    dotX = dotY = 0;
                }
            } else if (x < y - h) {
                dotX = 0;
                dotY = size;
            }
            const double dx = x + 0.5 - dotX;
            const double dy = y + 0.5 - dotY;
            dist[y * h + x] = dx * dx + dy * dy;
            order[y * h + x] = y * h + x;
        }
    }
    // Farthest first; equal distances in reading order.
    std::stable_sort(order.get(), order.get() + cells, [&](int a, int b) { return dist[a] > dist[b]; });
    const long long n = static_cast<long long>(size) * size - 1;
    unsigned char *m = mat.get();
    for (int i = 0; i < cells; ++i) {
        const int x = order[i] % h;
        const int y = order[i] / h;
        m[(y << log2Size) + x] = static_cast<unsigned char>(1 + (508LL * i) / n);
        m[(((y + h) % size) << log2Size) + x + h] = static_cast<unsigned char>(1 + (508LL * i + 254) / n);
    }
}

namespace {

// The work of a stochastic clustered screen of size × size cells with dot radius r, in four steps.
class StochasticDots
{
public:
    StochasticDots(int sizeA, int r)
        : size(sizeA), n(sizeA * sizeA), side(r >= 0 ? r + 1 : 0), r2(static_cast<long long>(r) * r), cells(n),
          occupied(n), centreAt(n), centres(n), owner(n), ownerDist(n), byCentre(n), start(n + 1),
          tmpl(std::max(side * side, 1))
    {
    }

    bool ok() { return cells && occupied && centreAt && centres && owner && ownerDist && byCentre && start && tmpl; }

    void build(ShuffleSource *random, unsigned char *mat)
    {
        shuffle(random);
        placeCentres();
        assignCells();
        rankCells(mat);
    }

private:
    int wrap(int v) const { return ((v % size) + size) % size; }

    // Every cell once, in random order.
    void shuffle(ShuffleSource *random)
    {
        for (int i = 0; i < n; ++i) {
            cells[i] = i;
        }
        for (int i = 0; i < n; ++i) {
            const int j = i + std::min(saturatingCast<int>(random->next() * (n - i)), n - i - 1);
            std::swap(cells[i], cells[j]);
        }
    }

    // Walking the shuffled cells, each one not yet reserved becomes a dot centre and reserves the cells round
    // it. The product of the offsets, not their squared length, decides the shape of the reserved area.
    void placeCentres()
    {
        for (int y = 0; y < side; ++y) {
            for (int x = 0; x < side; ++x) {
                tmpl[y * side + x] = static_cast<long long>(x) * y <= r2;
            }
        }
        std::memset(occupied.get(), 0, static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            centreAt[i] = -1;
        }
        for (int i = 0; i < n; ++i) {
            const int cell = cells[i];
            if (!occupied[cell]) {
                centreAt[cell] = nCentres;
                centres[nCentres++] = cell;
                reserveAround(cell % size, cell / size);
            }
        }
    }

    void reserveAround(int cx, int cy)
    {
        for (int y = 0; y < side; ++y) {
            for (int x = 0; x < side; ++x) {
                if (tmpl[y * side + x]) {
                    occupied[wrap(cy + y) * size + wrap(cx + x)] = 1;
                    occupied[wrap(cy + y) * size + wrap(cx - x)] = 1;
                    occupied[wrap(cy - y) * size + wrap(cx + x)] = 1;
                    occupied[wrap(cy - y) * size + wrap(cx - x)] = 1;
                }
            }
        }
    }

    // Every cell joins its nearest centre; of equally near ones the earliest. A cell lies within r of the centre
    // that reserved it (per axis), so its nearest centre is within r·√2 per axis: a window of that reach finds
    // it without comparing every centre.
    void assignCells()
    {
        int reach = 0;
        while (static_cast<long long>(reach) * reach < 2 * r2) {
            ++reach;
        }
        const bool wholeMatrix = 2 * static_cast<long long>(reach) + 1 >= size;
        for (int cell = 0; cell < n; ++cell) {
            const int x = cell % size;
            const int y = cell / size;
            int best = -1;
            int bestDist = 0;
            auto consider = [&](int k) {
                const int c = centres[k];
                const int d = wrapDistance2(x, y, c % size, c / size, size);
                if (best < 0 || d < bestDist || (d == bestDist && k < best)) {
                    best = k;
                    bestDist = d;
                }
            };
            if (wholeMatrix) {
                for (int k = 0; k < nCentres; ++k) {
                    consider(k);
                }
            } else {
                for (int dy = -reach; dy <= reach; ++dy) {
                    const int row = wrap(y + dy) * size;
                    for (int dx = -reach; dx <= reach; ++dx) {
                        if (const int k = centreAt[row + wrap(x + dx)]; k >= 0) {
                            consider(k);
                        }
                    }
                }
            }
            owner[cell] = best;
            ownerDist[cell] = bestDist;
        }
    }

    // The cells of each dot, grouped in row order and ranked by distance, get thresholds from 255 at the
    // centre (darkest, set last) down to 1.
    void rankCells(unsigned char *mat)
    {
        for (int k = 0; k <= nCentres; ++k) {
            start[k] = 0;
        }
        for (int cell = 0; cell < n; ++cell) {
            ++start[owner[cell] + 1];
        }
        for (int k = 0; k < nCentres; ++k) {
            start[k + 1] += start[k];
        }
        for (int cell = 0; cell < n; ++cell) {
            byCentre[start[owner[cell]]++] = cell;
        }
        int first = 0;
        for (int k = 0; k < nCentres; ++k) {
            int *group = byCentre.get() + first;
            const int count = start[k] - first;
            std::stable_sort(group, group + count, [&](int a, int b) { return ownerDist[a] < ownerDist[b]; });
            for (int rank = 0; rank < count; ++rank) {
                mat[group[rank]] = static_cast<unsigned char>(count == 1 ? 255 : 255 - (254LL * rank) / (count - 1));
            }
            first = start[k];
        }
    }

    const int size, n, side;
    const long long r2;
    WorkArray<int> cells;
    WorkArray<unsigned char> occupied;
    WorkArray<int> centreAt; // centre index at a cell, or -1
    WorkArray<int> centres;  // cell of each centre
    WorkArray<int> owner, ownerDist;
    WorkArray<int> byCentre, start;
    WorkArray<unsigned char> tmpl;
    int nCentres = 0;
};

} // namespace

// Dots of random placement but regular spacing.
void DadazuScreen::buildStochasticClusteredMatrix(int r)
{
    StochasticDots dots(size, r);
    if (!dots.ok()) {
        mat.reset();
        return;
    }
    ShuffleSource random(randomSeed);
    dots.build(&random, mat.get());
}

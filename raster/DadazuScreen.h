#ifndef CORVANE_RASTER_DADAZUSCREEN_H
#define CORVANE_RASTER_DADAZUSCREEN_H

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>

enum DadazuScreenType : int
{
    dadazuScreenDispersed = 0,
    dadazuScreenClustered = 1,
    dadazuScreenStochasticClustered = 2,
};

struct DadazuScreenParams
{
    DadazuScreenType type;
    int size;      // requested matrix edge
    int dotRadius; // stochastic clustered screens only
};

// A halftone screen for one-bit output: a square matrix of thresholds (1..255) tiled over the page. The matrix
// is built at the first test.
class DadazuScreen
{
public:
    // Null parameters give a 2 × 2 dispersed screen.
    explicit DadazuScreen(const DadazuScreenParams *paramsA);
    // Copies the parameters and, once built, the matrix.
    DadazuScreen(const DadazuScreen &other);
    DadazuScreen &operator=(const DadazuScreen &) = delete;
    ~DadazuScreen();

    // True when the pixel is set (white): value at or above the threshold of (x, y).
    bool test(int x, int y, unsigned char value)
    {
        if (!built) {
            createMatrix();
        }
        if (!mat) {
            // No matrix (its storage was refused, or the type is unknown): a plain threshold at mid-gray.
            return value >= 128;
        }
        return value >= mat.get()[((y & sizeM1) << log2Size) + (x & sizeM1)];
    }

    // The stochastic screen shuffles with the thread's random generator, so its matrix differs from run to
    // run; a seed makes it reproducible. Takes effect when the matrix is built.
    void setRandomSeed(std::uint64_t seed) { randomSeed = seed; }

    // The matrix edge and its log2, building the matrix when missing; 0 when there is no matrix.
    int getSize();
    int getLog2Size();
    // The threshold of (x, y) within the tiled matrix (0 when there is no matrix).
    unsigned char getThreshold(int x, int y);

private:
    struct FreeDeleter
    {
        void operator()(unsigned char *p) const { std::free(p); }
    };

    void createMatrix();
    void buildDispersedMatrix(int i, int j, int val, int delta, int offset);
    void buildClusteredMatrix();
    void buildStochasticClusteredMatrix(int r);

    // Kept by value: a screen may outlive the parameters it was made from.
    DadazuScreenParams params;
    std::unique_ptr<unsigned char, FreeDeleter> mat;
    int size = 0;
    int sizeM1 = 0;
    int log2Size = 0;
    bool built = false;
    std::optional<std::uint64_t> randomSeed;
};

#endif

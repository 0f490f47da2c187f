// KVTTireSpline.h — the two spline forms of the KVTTire characteristics: thin-plate splines fitted
// to scattered measured points (radial kernels plus a low-order polynomial on normalised inputs),
// and grid splines, piecewise cubic on a rectangular grid of d inputs with value, first and mixed
// first derivatives continuous, evaluated by one interval search per input and a Horner scheme.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// ---- thin-plate splines --------------------------------------------------------------------------

enum { TpSpline_MaxDim = 9 };

typedef struct tTpSpline {
    int d;                              // inputs, at most 9
    int N;                              // points
    int M;                              // order: 2, 3 or 4 can be generated
    int P;                              // polynomial terms, C(d + M - 1, d)
    int *Offset;                        // d: start of input k's column in the point layout, k N
    double *Points;                     // d N: normalised input k of point i at k N + i
    double *Coef;                       // N + P: kernel weights, then polynomial coefficients
    double *Scratch;                    // d: the normalised evaluation point
    double *Min, *Max;                  // d each: raw input range over the points
    double *Centre, *HalfRange, *Scale; // d each
} tTpSpline;

tTpSpline *InitTpSpline(int d, int N, int M);
// Fits the spline to the raw points (input k of point i at k N + i) and values. 0 fitted;
// 1 numerically singular; 2 a weight not above 0 while rho != 0; 3 no workspace, order not
// supported or no condition estimate.
int GenTpSpline(const double *points, const double *values, const double *weights, const double *scales,
                tTpSpline *spline, double rho);
double GetTpSpline(const double *x, tTpSpline *spline); // value at the raw inputs x
void EndTpSpline(tTpSpline *spline);

// ---- grid splines --------------------------------------------------------------------------------

typedef struct tFSpline {
    int d;           // inputs
    int nCoef;       // 4^d
    int nNodes;      // product of the grid sizes
    int *Size;       // d: nodes along each input
    int *NodeStride; // d: node index = sum of NodeStride_k i_k (last input fastest)
    int *CoefStride; // d: 4^(d - 1 - k), coefficient index = sum of e_k CoefStride_k
    double **Grid;   // d arrays of Size_k strictly increasing coordinates
    float *Coef;     // nNodes x nCoef: node data while building, then the cell polynomials
    double *InvStep; // d: 1 / spacing of an input whose nodes are equally spaced, else 0 (set by the build)
} tFSpline;

tFSpline *InitFSpline(int d, const int *sizes);
// Copies the coordinates and the node values (doubles in node order) and builds the spline.
int GenFSpline(double *const *grids, const double *values, tFSpline *spline);
// Builds the spline from coordinates and node values already placed into it (coefficient 0).
int GenTp2FSpline(tFSpline *spline);
int bikub(const int *sizes, int d, double *const *grids, const int *nodeStrides, const int *coefStrides, float *coef);
double GetFSpline(const double *x, const tFSpline *spline);
void EndFSpline(tFSpline *spline);

// n-dimensional index helpers: visit every index vector 0 <= index_k < limits_k (last input
// fastest); the sum of strides_k index_k; the same with component k replaced by value.
typedef void (*tFSplineVisit)(int depth, int d, int *index, const int *limits, void *a, void *b);
void ForAllDimsRecursive(int depth, int d, int *index, const int *limits, tFSplineVisit visit, void *a, void *b);
int InAllDims_DirectAccess(int d, const int *strides, const int *index);
int get_mat_index(int value, int k, const int *index, int d, const int *strides);

#ifdef __cplusplus
}
#endif

// Tables and matrices: number reading with comments and tags, column-wise arrangement, row and
// column checks, the "#MATRIX1" header, writing matrices and hostile headers.
#include "test_info_util.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace infotest;

namespace {

// A null table becomes an empty vector, so a failed read shows up as a failed comparison instead
// of a crash. The block must hold at least n numbers.
std::vector<double> vec(const double *p, int n)
{
    return p ? std::vector<double>(p, p + n) : std::vector<double>{};
}

TEST(InfoTable, TextAndStringKeysGiveTheSameColumnWiseTable)
{
    Handle h;
    readText(h, kHead11 + "T:\n\t1 2\n\t3 4\n\t5 6\nS = 1 2 3 4 5 6\n");
    // The numbers are taken row by row and stored column by column: the rows 1 2, 3 4 and 5 6
    // become 1 3 5 2 4 6. Line ends do not matter, so the string key with the same six numbers
    // gives the same table.
    for (const char *key : {"T", "S"}) {
        int rows = -1;
        double *t = InfoGetTable(h, key, 2, &rows);
        ASSERT_NE(t, nullptr) << key;
        EXPECT_EQ(rows, 3);
        EXPECT_EQ(vec(t, 6), (std::vector<double>{1, 3, 5, 2, 4, 6}));
        free(t);
        // Six numbers do not fill whole rows of four. The read fails with code 17 and sets the row
        // count to 0, so the 3 from before does not remain.
        EXPECT_EQ(InfoGetTable(h, key, 4, &rows), nullptr);
        EXPECT_EQ(InfoErrno, 17);
        EXPECT_EQ(rows, 0);
    }
    // The row count may be left out by passing null.
    double *one = InfoGetTable(h, "S", 1, nullptr);
    EXPECT_EQ(vec(one, 6), (std::vector<double>{1, 2, 3, 4, 5, 6}));
    free(one);
}

TEST(InfoTable, CommentsTagsAndErrors)
{
    Handle h;
    // A "#" starts a comment, but a closed tag is only skipped itself. The "9" and the "5" behind
    // the unclosed tag are dropped, while "#<Real> 1 2" gives 1 and 2, and "3#<x>4" gives 3 and 4.
    readText(h, kHead11 + "T:\n\t0 # comment 9\n\t#<Real> 1 2\n\t#<open tag 5\n\t3#<x>4\nBad = 1 two 3\nEmpty =\n"
                          "Hex = 0x10 -1e2\n");
    int rows = 0;
    double *t = InfoGetTable(h, "T", 1, &rows);
    EXPECT_EQ(vec(t, rows), (std::vector<double>{0, 1, 2, 3, 4}));
    free(t);
    t = InfoGetTable(h, "Hex", 1, &rows);
    EXPECT_EQ(vec(t, rows), (std::vector<double>{16, -100}));
    free(t);
    EXPECT_EQ(InfoGetTable(h, "Bad", 1, &rows), nullptr);
    EXPECT_EQ(InfoErrno, 16);
    // A number takes its word whole: a control character in it, or a second point, is no table of
    // two numbers.
    readText(h, kHead11 + "Cut = 0.\v01\nLead = \f5\nDots = 1.2.3\nSign = 1-2\nTab = 1\t2\n");
    for (const char *key : {"Cut", "Lead", "Dots", "Sign"}) {
        EXPECT_EQ(InfoGetTable(h, key, 1, &rows), nullptr) << key;
        EXPECT_EQ(InfoErrno, 16) << key;
    }
    // A tab separates numbers as a blank does, unlike the control characters above.
    t = InfoGetTable(h, "Tab", 1, &rows);
    EXPECT_EQ(vec(t, rows), (std::vector<double>{1, 2}));
    free(t);
    // NaN and infinity are no numbers of a table, whatever their spelling (or an overflow).
    readText(h, kHead11 + "NaN = 1 nan 3\nNeg = -NAN 2\nInf = 1 inf\nNegInf = -Infinity 2\nHuge = 1e999\n");
    // "1e999" is spelled as a number but is too large for a double, so it is refused like a
    // written infinity.
    for (const char *key : {"NaN", "Neg", "Inf", "NegInf", "Huge"}) {
        EXPECT_EQ(InfoGetTable(h, key, 1, &rows), nullptr) << key;
        EXPECT_EQ(InfoErrno, 16) << key;
    }
    // The codes tell the cases apart: 17 for a count that does not fit, here none at all, 11 for a
    // missing key and 16 for a word that is no number.
    EXPECT_EQ(InfoGetTable(h, "Empty", 1, &rows), nullptr);
    EXPECT_EQ(InfoErrno, 17);
    EXPECT_EQ(InfoGetTable(h, "Missing", 1, &rows), nullptr);
    EXPECT_EQ(InfoErrno, 11);
    EXPECT_EQ(InfoGetTable(h, "T", 0, &rows), nullptr);
    EXPECT_EQ(InfoErrno, 17);
    // The default stands in for an empty or missing key, and the row count becomes 2. A malformed
    // table still gives null, so that a typing error is not hidden. The result is the default's
    // own pointer, which must not be freed here.
    double def[] = {7, 8};
    EXPECT_EQ(InfoGetTableDef2(h, "Empty", 1, &rows, def, 2), def);
    EXPECT_EQ(rows, 2);
    EXPECT_EQ(InfoGetTableDef2(h, "Missing", 1, &rows, def, 2), def);
    EXPECT_EQ(InfoGetTableDef2(h, "Bad", 1, &rows, def, 2), nullptr);
}

TEST(InfoTable, FixedTables)
{
    Handle h;
    readText(h, kHead11 + "S = 1 2 3 4 5 6\n");
    // The column count comes before the row count. Two rows of three, 1 2 3 and 4 5 6, stored by
    // columns give 1 4 2 5 3 6.
    double *t = InfoGetFixedTable(h, "S", 3, 2);
    EXPECT_EQ(vec(t, 6), (std::vector<double>{1, 4, 2, 5, 3, 6}));
    free(t);
    // The count has to match exactly: a 2 by 2 table needs four numbers, and the two extra ones
    // are not ignored.
    EXPECT_EQ(InfoGetFixedTable(h, "S", 2, 2), nullptr);
    EXPECT_EQ(InfoErrno, 17);
    EXPECT_EQ(InfoGetFixedTable(h, "S", 6, 0), nullptr);
    // The product is 4294967296, which would wrap to 0 in 32 bits.
    EXPECT_EQ(InfoGetFixedTable(h, "S", 65536, 65536), nullptr); // no overflow of the count
    double def[1] = {0};
    EXPECT_EQ(InfoGetFixedTableDef2(h, "Missing", 1, 1, def), def);
}

TEST(InfoTable, MatrixWrittenAndReadBack)
{
    Handle h, back;
    const int64_t dims[2] = {2, 3};
    // With no data given the matrix gets its own storage for six elements, which is filled
    // afterwards through Re.
    tInfoMat *m = InfoMakeMat(InfoMat_double, 0, 2, dims, 6, nullptr, nullptr, 0);
    const double data[6] = {1.5, -2, 0.125, 1e-20, 123456789, 3};
    memcpy(m->Re, data, sizeof data);
    EXPECT_EQ(InfoSetMat(h, "M", m, nullptr), 0);
    std::string out = written(h);
    // The header gives the element count 6, the number of dimensions 2 and then the dimensions 2
    // and 3. The elements follow in storage order. The default format keeps eight significant
    // digits, so 123456789 is written as 1.2345679e+08.
    EXPECT_EQ(out, kHead11 + "M:\n\t#MATRIX1 real double 6 2 2 3\n"
                             "\t1.5      -2       0.125    1e-20    1.2345679e+08 3\n");
    readText(back, out);
    tInfoMat *r = InfoGetMat(back, "M", InfoMat_int8, 0); // the header's type wins
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->Type, InfoMat_double);
    EXPECT_EQ(r->nDims, 2);
    EXPECT_EQ(r->Dims[1], 3);
    EXPECT_EQ(vec(static_cast<double *>(r->Re), 6), (std::vector<double>{1.5, -2, 0.125, 1e-20, 123456790, 3}));
    // With 0 as the last argument the comparison is loose: the fifth elements differ by 1 after
    // the rounding in the file, and the matrices still count as equal.
    EXPECT_EQ(InfoMatEqual(m, r, 0), 1);
    InfoFreeMat(r);
    InfoFreeMat(m);
}

TEST(InfoTable, ComplexIntegerMatrixWithLongLines)
{
    Handle h, back;
    std::vector<double> re(20), im(20);
    for (int i = 0; i < 20; ++i) {
        re[i] = i * 1000;
        im[i] = -i;
    }
    tInfoMat *m = InfoMatMakeRowVector(InfoMat_int32, 20, re.data(), im.data());
    InfoSetMat(h, "C", m, "%g");
    std::vector<std::string> lines = txt(h, "C");
    // Twenty values of each part do not fit on one line, so besides the header and the first line
    // of each part there has to be at least one more line.
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0], "#MATRIX1 complex int32 20 2 1 20");
    EXPECT_EQ(lines[1].rfind("#<Real> 0 1000 2000", 0), 0u);
    for (const std::string &l : lines)
        EXPECT_LE(l.size(), 69u) << l;
    // The line on which the imaginary part starts depends on how the real part was broken up, so
    // it is searched for and not expected at a fixed index.
    bool imagTag = false;
    for (const std::string &l : lines)
        imagTag |= l.rfind("#<Imag> 0 -1 -2", 0) == 0;
    EXPECT_TRUE(imagTag);
    readText(back, written(h));
    tInfoMat *r = InfoGetMat(back, "C", InfoMat_double, 0);
    ASSERT_NE(r, nullptr);
    // The strict comparison holds because "%g" writes these integers, at most 19000, without loss,
    // and the header restores the type int32 although double was asked for.
    EXPECT_EQ(InfoMatEqual(m, r, 1), 1);
    InfoFreeMat(r);
    InfoFreeMat(m);
}

TEST(InfoTable, MatrixWithoutHeader)
{
    Handle h;
    readText(h, kHead11 + "T:\n\t1 2 3\n\t4 5 6\n");
    // Without a header the last argument sets the shape: a positive number is the count of
    // columns, -1 puts all numbers into one row, and 0 insists on a header and fails with code 15.
    tInfoMat *m = InfoGetMat(h, "T", InfoMat_single, 3);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->Dims[0], 2);
    EXPECT_EQ(m->Dims[1], 3);
    // Storage is by columns, so the second element is the 4 that starts the second row.
    EXPECT_EQ(static_cast<float *>(m->Re)[1], 4.0f);
    InfoFreeMat(m);
    m = InfoGetMat(h, "T", InfoMat_uint8, -1);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->Dims[0], 1);
    EXPECT_EQ(m->Dims[1], 6);
    InfoFreeMat(m);
    EXPECT_EQ(InfoGetMat(h, "T", InfoMat_double, 0), nullptr);
    EXPECT_EQ(InfoErrno, 15);
    // Six numbers cannot be split into rows of four, which is code 17 as for tables; the unknown
    // element type 9 gives code 13.
    EXPECT_EQ(InfoGetMat(h, "T", InfoMat_double, 4), nullptr);
    EXPECT_EQ(InfoErrno, 17);
    EXPECT_EQ(InfoGetMat(h, "T", 9, 3), nullptr);
    EXPECT_EQ(InfoErrno, 13);
}

// A code of 0 marks a header that has to be accepted.
struct HeaderCase {
    const char *text;
    int code;
};

TEST(InfoTable, HostileAndBrokenHeaders)
{
    // The element count must equal the product of the dimensions: "2 2 1 1" claims two elements
    // for a 1 by 1 matrix and gives 15. In the case 40000 by 50000 the product does match, and it
    // fails with 17 because only one number follows. The product of 4294967296 with itself does
    // not fit into 64 bits and must not pass by wrapping. A complex matrix needs two numbers per
    // element, so three numbers are too few for two elements.
    const HeaderCase cases[] = {
        {"#MATRIX2 real double 1 2 1 1\n\t1", 14},
        {"#MATRIX1 imaginary double 1 2 1 1\n\t1", 15},
        {"#MATRIX1 real quad 1 2 1 1\n\t1", 13},
        {"#MATRIX1 real Double 1 2 1 1\n\t1", 13},
        {"#MATRIX1 real double 1 1 1\n\t1", 15},
        {"#MATRIX1 real double 2 2 1 1\n\t1 2", 15},
        {"#MATRIX1 real double -1 2 1 -1\n\t1", 15},
        {"#MATRIX1 real double 2 2 1\n\t1 2", 15},
        {"#MATRIX1 real double 2000000000 2 40000 50000\n\t1", 17},
        {"#MATRIX1 real double 0 2 4294967296 0\n", 0},
        {"#MATRIX1 real double 1 2 4294967296 4294967296\n\t1", 15},
        {"#MATRIX1 real double 9999999999 2 99999 99999\n\t1", 15},
        {"#MATRIX1 complex int8 2 2 1 2\n\t1 2 3", 17},
        {"#MATRIX1 real int8 2 2 1 2\n\t300 -300", 0},
    };
    for (const HeaderCase &c : cases) {
        Handle h;
        std::string text = kHead11 + "M:\n\t" + c.text + "\n";
        readText(h, text);
        tInfoMat *m = InfoGetMat(h, "M", InfoMat_double, 0);
        if (c.code) {
            EXPECT_EQ(m, nullptr) << c.text;
            EXPECT_EQ(InfoErrno, c.code) << c.text;
            tInfoMat *def = InfoMatMakeEmpty(InfoMat_double);
            // The default is returned for a broken matrix too, not just for a missing key, and it
            // still belongs to the caller.
            EXPECT_EQ(InfoGetMatDef(h, "M", InfoMat_double, 0, def), def);
            InfoFreeMat(def);
        } else {
            EXPECT_NE(m, nullptr) << c.text;
        }
        // In the refused cases m is null here, so InfoFreeMat has to accept null.
        InfoFreeMat(m);
    }
}

TEST(InfoTable, IntegerElementsAreTruncatedAndClamped)
{
    Handle h;
    readText(h, kHead11 + "S = 1.9 -1.9 300 -300 nan\n");
    // Conversion to an integer type cuts towards zero and stops at the limits of the type: 1.9
    // gives 1, 300 gives 127 and -300 gives -128. A "nan" is accepted here and becomes 0, whereas
    // InfoGetTable refuses it.
    tInfoMat *m = InfoGetMat(h, "S", InfoMat_int8, -1);
    ASSERT_NE(m, nullptr);
    const int8_t *d = static_cast<int8_t *>(m->Re);
    EXPECT_EQ(std::vector<int>(d, d + 5), (std::vector<int>{1, -1, 127, -128, 0}));
    InfoFreeMat(m);
}

TEST(InfoTable, MatrixConstructorsAndEquality)
{
    // All real parts come first and then all imaginary parts, so 3 and 4 are the imaginary ones.
    tInfoMat *a = InfoMatMakeRowVector0(InfoMat_double, 1, 2, 1.0, 2.0, 3.0, 4.0);
    EXPECT_EQ(a->IsComplex, 1);
    EXPECT_EQ(static_cast<double *>(a->Im)[1], 4.0);
    // The elements are passed as plain int for this integer type and as double for the floating
    // types. Variadic arguments are not converted to what the callee reads, so 1.0 must not be
    // written here.
    tInfoMat *b = InfoMatMakeColVector0(InfoMat_int16, 0, 3, 1, 2, 3);
    EXPECT_EQ(b->Dims[0], 3);
    EXPECT_EQ(static_cast<int16_t *>(b->Re)[2], 3);
    // The vector is gone at the end of this statement, so the matrix has to hold a copy of the
    // numbers for the comparison below.
    tInfoMat *c = InfoMatMakeColVector(InfoMat_int32, 3, std::vector<double>{1, 2, 3}.data(), nullptr);
    tInfoMat *d = InfoMatMakeColVector(InfoMat_double, 3, std::vector<double>{1, 2, 3}.data(), nullptr);
    EXPECT_EQ(InfoMatEqual(c, d, 0), 1);
    // The strict comparison also looks at the element type, so int32 and double differ although
    // all values are equal.
    EXPECT_EQ(InfoMatEqual(c, d, 1), 0);
    tInfoMat *e = InfoDupMat(d);
    EXPECT_EQ(InfoMatEqual(d, e, 1), 1);
    EXPECT_EQ(InfoMatDataSize(e), 24u);
    tInfoMat *s = InfoMatMakeScalar(InfoMat_single, 1, 1.5, -0.5);
    EXPECT_EQ(static_cast<float *>(s->Im)[0], -0.5f);
    // A vector of length 0 becomes 0 by 0, not 1 by 0.
    tInfoMat *z = InfoMatMakeRowVector(InfoMat_double, 0, nullptr, nullptr);
    EXPECT_EQ(z->Dims[0], 0);
    EXPECT_EQ(z->Dims[1], 0);
    double borrowed[2] = {1, 2};
    const int64_t dims[2] = {1, 2};
    // The last argument 1 makes the matrix use the caller's array without owning it. The array is
    // on the stack, so InfoFreeMat must leave it alone, and it has to outlive the matrix.
    tInfoMat *br = InfoMakeMat(InfoMat_double, 0, 2, dims, 2, borrowed, nullptr, 1);
    Handle h;
    EXPECT_EQ(InfoSetMat(h, "B", br, "%.3f"), 0);
    // "1.000" turns into "1" and four blanks, and the separator makes it five.
    EXPECT_EQ(txt(h, "B")[1], "1     2"); // trailing zeros and a lone point become blanks
    br->Type = 42;
    // InfoSetMat returns the error code itself, not -1 as the other setters do.
    EXPECT_EQ(InfoSetMat(h, "B", br, nullptr), 13);
    for (tInfoMat *m : {a, b, c, d, e, s, z, br})
        InfoFreeMat(m);
    EXPECT_EQ(InfoMakeMat(0, 0, 2, nullptr, 0, nullptr, nullptr, 0), nullptr);
}

} // namespace

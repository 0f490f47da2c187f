// KVTTireModel.cpp — the model parameters of a tire file: defaults, the parameter lines of the
// MODELPARAMETERS and CONSTANTS sections, the tire cross-section of MODELPARAMETERS2D, and the
// parameter sections of a grid tire file written back.
#include "KVTTirePriv.h"
#include "KVTTireUtil.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace vq::kvttire;

namespace {

// Ties a key to a member, so that one loop in CalcModel assigns every number. A new numeric
// parameter needs an entry here as well as its field and default.
struct Key {
    const char *name;
    double tITModel::*value;
};
const Key kKeys[] = {
    {"OVALLDIA", &tITModel::OVALLDIA}, {"KROLRAD", &tITModel::KROLRAD},   {"NOMWIDTH", &tITModel::NOMWIDTH},
    {"ASPRATIO", &tITModel::ASPRATIO}, {"CURVTRSF", &tITModel::CURVTRSF}, {"ZETRTO", &tITModel::ZETRTO},
    {"CTSCOSFY", &tITModel::CTSCOSFY}, {"CTSCALFY", &tITModel::CTSCALFY}, {"CTSCARFY", &tITModel::CTSCARFY},
    {"CTSCOSMZ", &tITModel::CTSCOSMZ}, {"CTSCALMZ", &tITModel::CTSCALMZ}, {"CTSCARMZ", &tITModel::CTSCARMZ},
    {"ITFYVMY", &tITModel::ITFYVMY},   {"ITFXAVMY", &tITModel::ITFXAVMY}, {"ITFXDVMY", &tITModel::ITFXDVMY},
    {"ITMZVMY", &tITModel::ITMZVMY},   {"ITVS", &tITModel::ITVS},         {"ITVD", &tITModel::ITVD},
    {"ITRLLO", &tITModel::ITRLLO},     {"ITRLLA", &tITModel::ITRLLA},     {"ITSSCLO", &tITModel::ITSSCLO},
    {"ITSSCLA", &tITModel::ITSSCLA},   {"ITRORETL", &tITModel::ITRORETL}, {"ITTIROMY", &tITModel::ITTIROMY},
    {"ITLFYTZ", &tITModel::ITLFYTZ},   {"ITLDCL", &tITModel::ITLDCL},     {"ITLDCS", &tITModel::ITLDCS},
    {"ITLDCTZ", &tITModel::ITLDCTZ},   {"ITLDCTX", &tITModel::ITLDCTX},   {"ITSPCL", &tITModel::ITSPCL},
    {"ITSPCS", &tITModel::ITSPCS},     {"ITSPCTZ", &tITModel::ITSPCTZ},   {"ITSPCTX", &tITModel::ITSPCTX},
    {"ITIACL", &tITModel::ITIACL},     {"ITIACS", &tITModel::ITIACS},     {"ITIACTZ", &tITModel::ITIACTZ},
    {"ITIACTX", &tITModel::ITIACTX},   {"ITSRHO", &tITModel::ITSRHO},     {"NOMDIAME", &tITModel::NOMDIAME},
    {"RIMDIAM", &tITModel::RIMDIAM},   {"RIMWIDTH", &tITModel::RIMWIDTH}, {"INFLPRES", &tITModel::INFLPRES},
    {"INTYTEMP", &tITModel::INTYTEMP}, {"AMBITEMP", &tITModel::AMBITEMP},
};

struct TextKey {
    const char *name;
    char *tITModel::*text;
};
const TextKey kTextKeys[] = {
    {"ITFITFIL", &tITModel::ITFITFIL}, {"IDENTITY", &tITModel::IDENTITY}, {"PARTNUM", &tITModel::PARTNUM}};

char *copyText(const char *s)
{
    const size_t n = std::strlen(s);
    char *c = static_cast<char *>(std::malloc(n + 1));
    if (c != nullptr)
        std::memcpy(c, s, n + 1);
    return c;
}

// Copies before freeing, so the old text survives when memory runs out. The field must be null or
// come from malloc.
void replaceText(char *&field, const char *text)
{
    char *c = copyText(text);
    if (c == nullptr)
        return;
    std::free(field);
    field = c;
}

// Takes 1-based columns with both ends included: 41 to 50 is offset 40, width 10. A line that ends
// before the field gives an empty word, so short lines are never read past their end. The out
// buffer must hold the full width plus the terminator.
int fieldOf(const char *line, int len, int first, int last, char *out)
{
    if (len < first) {
        out[0] = '\0';
        return 0;
    }
    return GetWord(out, line + first - 1, last - first + 1);
}

// Leaves a state that can be filled or freed again. CrsA and CrsB must go too, because PrintModel
// tells an ellipse from a point table by them.
void clearCrossSection(tITModel *m)
{
    std::free(m->CrsY);
    std::free(m->CrsZ);
    std::free(m->CrsG);
    m->CrsY = m->CrsZ = m->CrsG = nullptr;
    m->nCrs = 0;
    m->CrsA = m->CrsB = 0;
}

// Does not free earlier arrays, so clearCrossSection must run before it. nCrs is set last, and a
// partial allocation is undone, so a positive nCrs means that all three arrays exist.
bool allocCrossSection(tITModel *m, int n)
{
    m->CrsY = static_cast<double *>(std::calloc((size_t)n, sizeof(double)));
    m->CrsZ = static_cast<double *>(std::calloc((size_t)n, sizeof(double)));
    m->CrsG = static_cast<double *>(std::calloc((size_t)n, sizeof(double)));
    if (m->CrsY == nullptr || m->CrsZ == nullptr || m->CrsG == nullptr) {
        clearCrossSection(m);
        return false;
    }
    m->nCrs = n;
    return true;
}

// The two numbers of a point line; missing ones are 0.
void pointOf(const char *line, double *a, double *b)
{
    *a = *b = 0;
    const char *p = line;
    if (!finiteNumber(p, a, &p))
        return;
    // Goes on where the first number ended.
    finiteNumber(p, b, nullptr);
}

void printValue(FILE *fp, const char *keyComment, const char *format, double v)
{
    // Padding to 50 puts the value at column 51, where CalcModel reads it. The key text must stay
    // within 40 characters, or it would run into the unit field in columns 41 to 50.
    std::fprintf(fp, "%-50s", keyComment);
    std::fprintf(fp, format, v);
    std::fprintf(fp, "\n");
}

void printText(FILE *fp, const char *keyComment, const char *text)
{
    std::fprintf(fp, "%-50s%s \n", keyComment, text != nullptr ? text : "");
}

} // namespace

extern "C" {

tITModel *InitModel(const char *path)
{
    auto *m = static_cast<tITModel *>(std::calloc(1, sizeof(tITModel)));
    if (m == nullptr)
        return nullptr;
    // These values hold for every key the tire file leaves out. The sizes agree with the formulas
    // at the end of CalcModel: 2 * 0.6 * 0.2 + 0.4064 = 0.6464 for NOMDIAME and 0.95 * 0.6464 / 2
    // = 0.30704 for KROLRAD.
    m->OVALLDIA = 0.58;
    m->KROLRAD = 0.30704;
    m->NOMWIDTH = 0.2;
    m->ASPRATIO = 0.6;
    m->CURVTRSF = -0.526;
    m->ZETRTO = 10000;
    m->CTSCOSFY = 0.08604;
    m->CTSCALFY = -0.1337;
    m->CTSCARFY = 0.5388;
    m->CTSCOSMZ = 0.04702;
    m->CTSCALMZ = -0.02545;
    m->CTSCARMZ = 0.8787;
    m->ITFYVMY = m->ITFXAVMY = m->ITFXDVMY = 0.9;
    m->ITMZVMY = -0.1;
    m->ITVS = 200000;
    m->ITVD = 1000;
    m->ITRLLO = 0.05;
    m->ITRLLA = 0.5;
    m->ITSSCLO = 0.01;
    m->ITSSCLA = 0.2;
    m->ITRORETL = 0;
    m->ITTIROMY = 1.0;
    m->ITLFYTZ = 0;
    m->ITLDCL = m->ITLDCS = m->ITLDCTZ = m->ITLDCTX = 0.25;
    m->ITSPCL = m->ITSPCS = m->ITSPCTZ = m->ITSPCTX = 1.0;
    m->ITIACL = m->ITIACS = m->ITIACTZ = m->ITIACTX = 0.75;
    m->ITSRHO = 0;
    m->NOMDIAME = 0.6464;
    m->RIMDIAM = 0.4064;
    m->RIMWIDTH = 0.18415;
    m->INFLPRES = 200000;
    m->INTYTEMP = 293.15;
    m->AMBITEMP = 293.15;
    const char *p = path != nullptr ? path : "";
    const size_t n = std::strlen(p);
    // Four extra bytes hold ".it" and the terminator: "tire" needs 8 for "tire.it".
    m->ITFITFIL = static_cast<char *>(std::malloc(n + 4));
    if (m->ITFITFIL != nullptr)
        std::snprintf(m->ITFITFIL, n + 4, "%s.it", p);
    m->IDENTITY = copyText("NOTAVAIL");
    m->PARTNUM = copyText("NOTAVAIL");
    // One check covers all three texts, since calloc left the fields null and FreeModel accepts a
    // partly built model.
    if (m->ITFITFIL == nullptr || m->IDENTITY == nullptr || m->PARTNUM == nullptr) {
        FreeModel(m);
        return nullptr;
    }
    return m;
}

void CalcModel(const tITComList *lines, tITModel *m)
{
    if (lines == nullptr || m == nullptr || lines->n == 0)
        return;
    char key[16], unit[16], value[16], factor[16];
    for (int i = 0; i < lines->n; i++) {
        const char *line = lines->Line[i];
        const int len = (int)std::strlen(line);
        // Fixed columns: key 1 to 8, unit 41 to 50, value 51 to 60, factor 61 to 70. Text in
        // between is only a comment for the reader.
        fieldOf(line, len, 1, 8, key);
        fieldOf(line, len, 41, 50, unit);
        fieldOf(line, len, 51, 60, value);
        fieldOf(line, len, 61, 70, factor);
        bool done = false;
        for (const Key &k : kKeys) {
            if (ti_strcasecmp(key, k.name) != 0)
                continue;
            const ReadingKey place(key, lines->LineNo != nullptr ? lines->LineNo[i] : 0);
            double v = GetValue(unit, value, factor);
            // Raises zero, negative and tiny values to 1e-5, so the stored coefficient stays above
            // zero.
            if (k.value == &tITModel::ITTIROMY && v < 1e-5)
                v = 1e-5;
            // The value also goes to rho_input, which is not part of the model, so reading this
            // key has an effect beyond m.
            if (k.value == &tITModel::ITSRHO)
                rho_input = v;
            m->*k.value = v;
            done = true;
            break;
        }
        if (done)
            continue;
        if (ti_strcasecmp(key, "ITCTSCYN") == 0) {
            // Only YES changes the switch; any other word leaves it as it was and does not clear
            // it.
            if (ti_strcasecmp(value, "YES") == 0)
                m->ITCTSCYN = 1;
            continue;
        }
        // Text runs from column 51 to the end of the line and is not cut to ten characters. The
        // length test keeps line + 50 within the string; a line of exactly 50 characters gives an
        // empty text.
        for (const TextKey &k : kTextKeys)
            if (ti_strcasecmp(key, k.name) == 0 && len >= 50)
                replaceText(m->*k.text, line + 50);
    }
    // Replaces sizes that are zero or negative. NOMDIAME must come first, because the other two
    // are derived from it; with NOMDIAME 0.6464, ASPRATIO 0.6 and NOMWIDTH 0.2, RIMDIAM becomes
    // 0.4064.
    if (m->NOMDIAME <= 0)
        m->NOMDIAME = 2 * m->ASPRATIO * m->NOMWIDTH + 0.4064;
    if (m->RIMDIAM <= 0)
        m->RIMDIAM = m->NOMDIAME - 2 * m->ASPRATIO * m->NOMWIDTH;
    if (m->KROLRAD <= 0)
        m->KROLRAD = 0.95 * m->NOMDIAME / 2;
}

void CalcModel2D(const tITComList *lines, tITModel *m)
{
    // The model parameters must have been read before, as the section below uses OVALLDIA and
    // KROLRAD.
    if (lines == nullptr || m == nullptr)
        return;
    char key[16], unitY[16], unitZ[16], factorZ[16];
    for (int i = 0; i < lines->n; i++) {
        const char *line = lines->Line[i];
        const int len = (int)std::strlen(line);
        fieldOf(line, len, 1, 8, key);
        // A leading blank marks a point line, so a key counts only when it starts in the first
        // column.
        if (line[0] == ' ' || ti_strcasecmp(key, "ITCRSCYZ") != 0)
            continue;
        fieldOf(line, len, 41, 50, unitY);
        fieldOf(line, len, 51, 60, unitZ);
        fieldOf(line, len, 61, 70, factorZ);
        const ReadingKey place(key, lines->LineNo != nullptr ? lines->LineNo[i] : 0);
        const double fy = unit2si(unitY);
        double fz = unit2si(unitZ), f = 1;
        // The factor scales z only; y gets just its unit.
        if (factorZ[0] != '\0' && finiteNumber(factorZ, &f, nullptr))
            fz *= f;
        int first = i + 1, n = 0;
        while (first + n < lines->n && lines->Line[first + n][0] == ' ')
            n++;
        // Steps to the last point line, and the loop then moves on to the line after it. With the
        // key at 0 and points at 1 to 3, i becomes 3 and the search goes on at 4.
        i = first + n - 1;
        // A repeated key replaces the earlier table, even when the new one turns out to be
        // invalid.
        clearCrossSection(m);
        if (n == 0) {
            KVT_MSG(KVTMsg_Error, "Parameter '%s': no points found\n", "ITCRSCYZ");
            continue;
        }
        // A single point gives the semi-axes a and b of an ellipse, which is sampled at 100 places
        // from the middle to the edge. If either is zero no table is made and nCrs stays 0.
        if (n == 1) {
            double a, b;
            pointOf(lines->Line[first], &a, &b);
            a = std::fabs(a) * fy;
            b = std::fabs(b) * fz;
            if (a > 0 && b > 0 && allocCrossSection(m, 100)) {
                m->CrsA = a;
                m->CrsB = b;
                const double r0 = m->OVALLDIA / 2;
                for (int k = 0; k < 100; k++) {
                    const double y = k * a / 99;
                    m->CrsY[k] = y;
                    // Runs from -r0 at y = 0 to -(r0 - b) at y = a: OVALLDIA 0.58 and b = 0.1 give
                    // -0.29 to -0.19. The last point is set directly and fmax holds the root at
                    // zero, so rounding cannot produce NaN or miss the edge.
                    m->CrsZ[k] = k < 99 ? -(b * std::sqrt(std::fmax(0.0, 1 - y * y / (a * a))) + r0 - b) : -(r0 - b);
                }
            }
        } else if (allocCrossSection(m, n)) {
            for (int k = 0; k < n; k++) {
                double y, z;
                pointOf(lines->Line[first + k], &y, &z);
                // Signs in the file do not matter: y is stored as positive and z as negative, the
                // same convention as for the ellipse.
                m->CrsY[k] = std::fabs(y) * fy;
                m->CrsZ[k] = -std::fabs(z) * fz;
            }
            if (m->CrsY[0] != 0) {
                KVT_MSG(KVTMsg_Error, "Parameter '%s': first x value must be zero\n", "ITCRSCYZ");
                clearCrossSection(m);
                continue;
            }
        }
        if (m->nCrs > 0) {
            // CrsG[k] is the angle of the segment that ends at point k, and the first entry is a
            // fixed 0. Using atan2 allows a vertical segment, where a quotient would divide by
            // zero.
            m->CrsG[0] = 0;
            for (int k = 1; k < m->nCrs; k++)
                m->CrsG[k] = std::atan2(m->CrsZ[k] - m->CrsZ[k - 1], m->CrsY[k] - m->CrsY[k - 1]);
            // Each segment must be steeper than the one before, and the first must already rise,
            // as it is compared with 0. Points (0, -0.30), (0.05, -0.29), (0.08, -0.26) give about
            // 0.197 and 0.785 and pass; two points at the same height fail. The negated comparison
            // rejects NaN too. The computed ellipse is not tested.
            if (n > 1)
                for (int k = 1; k < m->nCrs; k++)
                    if (!(m->CrsG[k] > m->CrsG[k - 1])) {
                        KVT_MSG(KVTMsg_Error, "Parameter '%s': gradient must be extremely monotonic increasing\n",
                                "ITCRSCYZ");
                        clearCrossSection(m);
                        break;
                    }
        }
        // Rolling radius over half the overall diameter, about 1.059 with the defaults; 0 stands
        // in when the diameter is 0.
        m->CrsRatio = m->OVALLDIA != 0 ? m->KROLRAD / (m->OVALLDIA / 2) : 0;
    }
}

void PrintModel(FILE *fp, const tITModel *m)
{
    const char *ruler = "!---------!-----------------------------!---------!---------!---------!";
    std::fprintf(fp, "\n**MODELPARAMETERS\n\n%s\n", ruler);
    std::fprintf(fp, "! Key     !   Comment                   !  Unit   !  value  ! factor  !\n%s\n", ruler);
    // Both formats are ten wide and so fill the value field, columns 51 to 60. Smaller digits than
    // the format shows are lost when the file is read again.
    const char *f5 = "%10.5f", *f1 = "%10.1f";
    printValue(fp, "OVALLDIA  Tyre diameter", f5, m->OVALLDIA);
    printValue(fp, "KROLRAD   Tyre rolling radius", f5, m->KROLRAD);
    printValue(fp, "NOMWIDTH  Tyre width", f5, m->NOMWIDTH);
    printValue(fp, "ASPRATIO  Tyre thickness/width ratio", f5, m->ASPRATIO);
    printValue(fp, "ITFYVMY   FY: friction coefficient", f5, m->ITFYVMY);
    printValue(fp, "ITFXAVMY  FX: friction coeff. (accel)", f5, m->ITFXAVMY);
    printValue(fp, "ITFXDVMY  FY: friction coeff. (decel.)", f5, m->ITFXDVMY);
    printValue(fp, "ITMZVMY   MZ: friction coefficient", f5, m->ITMZVMY);
    printValue(fp, "ITVS      Vertical tyre stiffness", f1, m->ITVS);
    printValue(fp, "ITVD      Vertical tyre damping", f1, m->ITVD);
    printValue(fp, "ITRLLO    Relax. length longitudinal", f5, m->ITRLLO);
    printValue(fp, "ITRLLA    Relax. length lateral", f5, m->ITRLLA);
    printValue(fp, "ITSSCLO   Lon.slip coefficient for vx=0", f5, m->ITSSCLO);
    printValue(fp, "ITSSCLA   Lat.slip coefficient for vx=0", f5, m->ITSSCLA);
    printValue(fp, "ITRORETL  roll resistance: torque/load", f5, m->ITRORETL);
    printValue(fp, "ITTIROMY  Friction coefficient tyre/road", f5, m->ITTIROMY);
    printValue(fp, "ITLFYTZ   Length for additional MZ=l*Fy", f5, m->ITLFYTZ);
    // Groups the three spline factors of one characteristic, so that they are printed together as
    // load, slip and inclination.
    struct Weights {
        const char *load, *slip, *incl;
        double tITModel::*l, tITModel::*s, tITModel::*i;
    } const weights[] = {
        {"ITLDCL    FX: load SplineCorr.Factor", "ITSPCL    FX: slip SplineCorr.Factor",
         "ITIACL    FX: inclangle SplineCorr.Fact.", &tITModel::ITLDCL, &tITModel::ITSPCL, &tITModel::ITIACL},
        {"ITLDCS    FY: load SplineCorr.Factor", "ITSPCS    FY: slip SplineCorr.Factor",
         "ITIACS    FY: inclangle SplineCorr.Fact.", &tITModel::ITLDCS, &tITModel::ITSPCS, &tITModel::ITIACS},
        {"ITLDCTZ   MZ: load SplineCorr.Factor", "ITSPCTZ   MZ: slip SplineCorr.Factor",
         "ITIACTZ   MZ: inclangle SplineCorr.Fact.", &tITModel::ITLDCTZ, &tITModel::ITSPCTZ, &tITModel::ITIACTZ},
        {"ITLDCTX   MX: load SplineCorr.Factor", "ITSPCTX   MX: slip SplineCorr.Factor",
         "ITIACTX   MX: inclangle SplineCorr.Fact.", &tITModel::ITLDCTX, &tITModel::ITSPCTX, &tITModel::ITIACTX},
    };
    for (const Weights &w : weights) {
        printValue(fp, w.load, f5, m->*w.l);
        printValue(fp, w.slip, f5, m->*w.s);
        printValue(fp, w.incl, f5, m->*w.i);
    }
    printText(fp, "ITFITFIL  Filename of generated tyre", m->ITFITFIL);
    printValue(fp, "NOMDIAME  nominal diameter of tyre", f5, m->NOMDIAME);
    printValue(fp, "RIMDIAM   nominal rim diameter", f5, m->RIMDIAM);
    printValue(fp, "RIMWIDTH  rim width", f5, m->RIMWIDTH);
    printValue(fp, "INFLPRES  inflation pressure", f1, m->INFLPRES);
    printValue(fp, "INTYTEMP  internal tyre air temperature", f5, m->INTYTEMP);
    printValue(fp, "AMBITEMP  ambient temperature", f5, m->AMBITEMP);
    printText(fp, "IDENTITY  tyre identity", m->IDENTITY);
    printText(fp, "PARTNUM   tyre part number", m->PARTNUM);
    if (m->nCrs > 0) {
        std::fprintf(fp, "\n**MODELPARAMETERS2D\n\n%s\n", ruler);
        std::fprintf(fp, "! Key     !   Comment                   !  UnitX  !  UnitY  ! factorY !\n%s\n", ruler);
        std::fprintf(fp, "ITCRSCYZ   tyre cross section YZ table\n");
        // An ellipse is written as its two semi-axes, not as 100 samples, and reading that one
        // line builds the samples again. The leading blanks in both formats are needed, because
        // CalcModel2D recognises point lines by them.
        if (m->CrsA != 0 || m->CrsB != 0)
            std::fprintf(fp, "   %10.5f  %10.5f\n", m->CrsA, m->CrsB);
        else
            for (int k = 0; k < m->nCrs; k++)
                std::fprintf(fp, "   %10.5f  %10.5f\n", m->CrsY[k], m->CrsZ[k]);
    }
}

void FreeModel(tITModel *m)
{
    if (m == nullptr)
        return;
    // The model owns its cross-section arrays and its three texts, so a text put into it must come
    // from malloc.
    clearCrossSection(m);
    std::free(m->ITFITFIL);
    std::free(m->IDENTITY);
    std::free(m->PARTNUM);
    std::free(m);
}

} // extern "C"

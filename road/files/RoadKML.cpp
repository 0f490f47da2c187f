// RoadKML.cpp - KML files as external geometry: the line of the first placemark that has one
// (a LineString, also inside a MultiGeometry), read as XML with Mini-XML, so that comments, CDATA
// sections, entities and namespace prefixes ("kml:Placemark") are what XML makes of them. The file
// is read as a stream of events: no tree of the document is kept, and the points go through the
// sink that bounds and thins them. A file that is no well-formed XML (an unescaped '&' or a "<br>"
// in a name or description, a file cut short) is read once more by its words, its tags split at
// blanks and angle brackets, for the same first line.
#include "RoadExtPoints.h"
#include "RoadInternal.h"

#include <mxml.h>
#include <pthread.h>

#include <cstring>
#include <string>
#include <strings.h>

namespace {

using roadlib::PointSink;

constexpr const char *kBlanks = " \t\r\n";

// The message of Mini-XML's last complaint on this thread.
thread_local std::string xmlComplaint;

void keepComplaint(const char *message)
{
    if (xmlComplaint.empty())
        xmlComplaint = message != nullptr ? message : "";
}

// An element name without its namespace prefix is the given name, whatever its case.
bool isElement(mxml_node_t *node, const char *name)
{
    const char *e = mxmlGetElement(node);
    if (e == nullptr)
        return false;
    const char *colon = strrchr(e, ':');
    return strcasecmp(colon != nullptr ? colon + 1 : e, name) == 0;
}

bool startsNoCase(const char *text, const char *prefix)
{
    return strncasecmp(text, prefix, strlen(prefix)) == 0;
}

// The points of the coordinates, converted from geographic to road coordinates and thinned; both
// ways of reading the file feed them.
struct KmlPoints {
    KmlPoints(tRoad *r, tRoadExtFile *f, const char *n) : road(r), rec(f), sink(r, f, n), name(n) {}
    tRoad *road;
    tRoadExtFile *rec;
    PointSink sink;
    const char *name;
    double altitude = 0.0; // a point without one keeps the one before
    bool failed = false;

    // "longitude,latitude[,altitude]"; fewer than two parts are no point. line is the file's line,
    // -1 where it is not known.
    void point(const std::string &tuple, int line)
    {
        std::string parts[3];
        int n = 0;
        for (size_t b = 0; b <= tuple.size() && n < 3;) {
            size_t e = tuple.find_first_of(", \t", b);
            if (e == std::string::npos)
                e = tuple.size();
            if (e > b)
                parts[n++] = tuple.substr(b, e - b);
            b = e + 1;
        }
        if (n < 2)
            return;
        double lon = 0.0, lat = 0.0;
        if (!roadlib::fullNumber(parts[0].c_str(), &lon) || !roadlib::fullNumber(parts[1].c_str(), &lat) ||
            (n == 3 && !roadlib::fullNumber(parts[2].c_str(), &altitude))) {
            if (line >= 0)
                roadErrMsg(road, -1, "reading external file '%s': line %d: invalid coordinates '%.40s'", name, line,
                           tuple.c_str());
            else
                roadErrMsg(road, -1, "reading external file '%s': invalid coordinates '%.40s'", name, tuple.c_str());
            failed = true;
            return;
        }
        const double lle[3] = {lat, lon, altitude};
        double xyz[3];
        int kept = -1;
        if (!roadlib::geoToRoad(road, rec, lle, xyz) || (kept = sink.add(xyz[0], xyz[1], line)) < 0) {
            failed = true;
            return;
        }
        sink.droppedElev = xyz[2];
        if (kept == 1 && roadExtFDataAdd(road, &rec->elev, rec->nPoints - 1, xyz[2]) < 0)
            failed = true;
    }

    // Back to no point, for a second reading of the file.
    bool restart()
    {
        sink.release();
        sink = PointSink(road, rec, name);
        if (rec->elev)
            rec->elev->count = 0;
        altitude = 0.0;
        return sink.start();
    }
};

struct KmlReader {
    explicit KmlReader(KmlPoints &p) : pts(p), rec(p.rec) {}
    KmlPoints &pts;
    tRoadExtFile *rec;
    bool inPlacemark = false, inGeometry = false, inCoords = false, done = false;
    std::string pending; // coordinate text whose last tuple may go on in the next piece

    void element(mxml_node_t *node, bool open)
    {
        if (isElement(node, "Placemark")) {
            if (!open && rec->nPoints > 0)
                done = true;
            inPlacemark = open;
        } else if (inPlacemark && (isElement(node, "LineString") || isElement(node, "MultiGeometry"))) {
            inGeometry = open;
        } else if (inGeometry && isElement(node, "coordinates")) {
            if (!open)
                points(true);
            inCoords = open;
        }
    }

    // The tuples of the coordinate text read so far; the last one waits for the rest unless the
    // coordinates end here.
    void points(bool all)
    {
        size_t at = 0;
        while (!pts.failed) {
            at = pending.find_first_not_of(kBlanks, at);
            if (at == std::string::npos)
                break;
            const size_t end = pending.find_first_of(kBlanks, at);
            if (end == std::string::npos && !all)
                break;
            pts.point(pending.substr(at, end == std::string::npos ? std::string::npos : end - at), -1);
            at = end;
        }
        pending.erase(0, at == std::string::npos ? pending.size() : at);
    }

    void event(mxml_node_t *node, mxml_sax_event_t e)
    {
        if (done || pts.failed)
            return; // the first placemark with a line is read; the rest of the file is not
        if (e == MXML_SAX_ELEMENT_OPEN || e == MXML_SAX_ELEMENT_CLOSE) {
            element(node, e == MXML_SAX_ELEMENT_OPEN);
        } else if (inCoords && (e == MXML_SAX_DATA || e == MXML_SAX_CDATA)) {
            const char *text = e == MXML_SAX_DATA ? mxmlGetOpaque(node) : mxmlGetCDATA(node);
            pending += text != nullptr ? text : ""; // pieces of one text join as XML has it
            points(false);
        }
    }
};

void onEvent(mxml_node_t *node, mxml_sax_event_t e, void *data)
{
    static_cast<KmlReader *>(data)->event(node, e);
}

struct Parse {
    FILE *fp;
    KmlReader *reader;
    std::string complaint;
};

void *parse(void *arg)
{
    auto *p = static_cast<Parse *>(arg);
    xmlComplaint.clear();
    mxmlSetErrorCallback(keepComplaint);
    // Below a node of our own, which holds whatever a failed or cut document leaves open.
    mxml_node_t *top = mxmlNewElement(MXML_NO_PARENT, "kml-file");
    mxmlSAXLoadFile(top, p->fp, MXML_OPAQUE_CALLBACK, onEvent, p->reader);
    mxmlDelete(top);
    p->complaint = xmlComplaint;
    return nullptr;
}

// A word as a tag name: without a leading '/' (closing says whether there was one) and without a
// namespace prefix, as the XML reading takes it ("/kml:Placemark" is a closing "Placemark").
const char *tagName(const char *word, bool *closing)
{
    *closing = word[0] == '/';
    const char *name = word + (*closing ? 1 : 0);
    const char *colon = strchr(name, ':');
    return colon != nullptr ? colon + 1 : name;
}

// The file read by its words: each line split at blanks, tabs, angle brackets and line ends, so
// that tags and their attributes become words; the words inside the coordinates of the first
// placemark with a line are its points.
void readWords(FILE *fp, KmlPoints &pts)
{
    tRoadLineBuf buf{};
    bool inPlacemark = false, inGeometry = false, inCoords = false, done = false;
    int lineNo = 0;
    while (!done && !pts.failed) {
        const int got = readNextLine(fp, &buf);
        if (got == 1)
            break;
        ++lineNo;
        if (got < 0) {
            if (got == -2)
                roadErrMsg(pts.road, -1, "reading external file '%s': line %d: line too long", pts.name, lineNo);
            pts.failed = true;
            break;
        }
        char *save = nullptr;
        for (char *tok = strtok_r(buf.text, " \t<>\n\r", &save); tok != nullptr && !done && !pts.failed;
             tok = strtok_r(nullptr, " \t<>\n\r", &save)) {
            bool closing = false;
            const char *tag = tagName(tok, &closing);
            if (!closing && strcasecmp(tag, "placemark") == 0) {
                inPlacemark = true;
                continue;
            }
            if (!inPlacemark)
                continue;
            if (closing && startsNoCase(tag, "placemark")) {
                done = pts.rec->nPoints > 0;
                inPlacemark = false;
                continue;
            }
            if (!closing && (strcasecmp(tag, "multigeometry") == 0 || strcasecmp(tag, "linestring") == 0)) {
                inGeometry = true;
                continue;
            }
            if (!inGeometry)
                continue;
            if (closing && (startsNoCase(tag, "multigeometry") || startsNoCase(tag, "linestring"))) {
                inGeometry = false;
                continue;
            }
            if (!inCoords && !closing && startsNoCase(tag, "coordinates")) {
                inCoords = true;
                continue;
            }
            if (!inCoords)
                continue;
            if (closing && startsNoCase(tag, "coordinates")) {
                inCoords = false;
                continue;
            }
            pts.point(tok, lineNo);
        }
    }
    roadLineBufFree(&buf);
}

} // namespace

extern "C" int readKMLFile(tRoad *road, FILE *fp, tRoadExtFile *rec)
{
    const char *name = rec->fileName ? rec->fileName : "";
    road->digOptions |= 1;
    const bool hadGeoReference = road->gcs != nullptr;
    KmlPoints pts(road, rec, name);
    PointSink &sink = pts.sink;
    if (!sink.start())
        return -1;
    KmlReader reader(pts);
    // Mini-XML keeps its error handler per thread: the file is parsed on a thread of its own, so
    // the handler set here changes no other reader's (on this thread, should none be had).
    Parse job{fp, &reader, {}};
    pthread_t thread;
    if (pthread_create(&thread, nullptr, parse, &job) == 0)
        pthread_join(thread, nullptr);
    else
        parse(&job);
    const std::string &complaint = job.complaint;
    if (!pts.failed && !reader.done && !complaint.empty()) {
        RoadLogWarn(1, "%sreading external file '%s': no well-formed XML (%.200s): read by its words",
                    road->msgPrefix ? road->msgPrefix : "", name, complaint.c_str());
        // What the first reading made of the file goes, the reference its first point set with it.
        if (!hadGeoReference)
            RoadDeleteGCS(road);
        rec->origin[0] = rec->origin[1] = rec->origin[2] = 0.0;
        if (!pts.restart() || fseek(fp, 0, SEEK_SET) != 0)
            pts.failed = true;
        else
            readWords(fp, pts);
    } else if (!pts.failed && reader.inCoords) {
        reader.points(true); // a file that ends inside its coordinates
    }
    if (pts.failed) {
        sink.release();
        return -1;
    }
    if (sink.restoreLast(-1) && roadExtFDataAdd(road, &rec->elev, rec->nPoints - 1, sink.droppedElev) < 0) {
        sink.release();
        return -1;
    }
    sink.note(false);
    if (!sink.trim()) {
        roadErrMsg(road, -1, "reading external file '%s': no coordinates found", name);
        sink.release();
        return -1;
    }
    return 0;
}

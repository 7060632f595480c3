#!/usr/bin/env python3
"""Fills a fresh server database (SQLite, schema made by the server's first start) with a
catalogue: COUNT resources of the first files base, each with an episode, 1-3 performers and 1-4
tags, as an import makes them. Prints the files base id and a tag id.

    fill_catalogue.py DB COUNT ANALYZE(0|1)
"""
import base64, random, sqlite3, sys, time

db, count, analyze = sys.argv[1], int(sys.argv[2]), sys.argv[3] == "1"
random.seed(7)
con = sqlite3.connect(db)
fb = con.execute("SELECT id FROM filesBases ORDER BY sort LIMIT 1").fetchone()[0]
pb = con.execute("SELECT id FROM performerBases ORDER BY sort LIMIT 1").fetchone()[0]
start = int(time.time()) - 86400 * 30
counter = 0

def new_id(seconds):
    # Record ids as the server makes them: time-ordered, 20 characters of base32hex.
    global counter
    counter += 1
    raw = seconds.to_bytes(4, "big") + b"\x01\x02\x03\x04\x05" + (counter & 0xFFFFFF).to_bytes(3, "big")
    return base64.b32hexencode(raw).decode().lower()[:20]

def stamp(seconds):
    return time.strftime("%Y-%m-%d %H:%M:%S", time.localtime(seconds))

words = ["sunset", "river", "night", "storm", "garden", "winter", "city", "ocean", "mirror", "shadow",
         "golden", "silent", "broken", "summer", "forest", "paper", "glass", "echo", "north", "velvet"]
performers = [(new_id(start), pb, "Performer %d" % i, "", "", "", "", 1, 0, "", "", random.choice("ABCDEFG"),
               "", "", "", 0, 0, stamp(start), 1) for i in range(2000)]
con.executemany("INSERT INTO performer (id, performerBases_id, name, aliasName, keyWords, birthday, nationality, "
                "careerPerformer, careerDirector, photo, introduction, cup, bust, waist, hip, stars, retreatStatus, "
                "addTime, status) VALUES (%s)" % ",".join("?" * 19), performers)
classes = [(new_id(start), fb, "Class %d" % i, 1, 0, i + 1, stamp(start), 1) for i in range(10)]
con.executemany("INSERT INTO tagClass (id, filesBases_id, name, leftShow, hot, sort, addTime, status) "
                "VALUES (?,?,?,?,?,?,?,?)", classes)
tags = [(new_id(start), classes[i % 10][0], "Tag %d" % i, "", 0, i + 1, stamp(start), 1) for i in range(200)]
con.executemany("INSERT INTO tag (id, tagClass_id, name, keyWords, hot, sort, addTime, status) "
                "VALUES (?,?,?,?,?,?,?,?)", tags)

resources, episodes, perfLinks, tagLinks = [], [], [], []
for i in range(count):
    seconds = start + i // 40  # an import writes tens of resources per second
    rid = new_id(seconds)
    title = "%s %s %06d" % (random.choice(words).title(), random.choice(words), i)
    played = random.random() < 0.3
    resources.append((rid, fb, title, "", "", "movies", "", 0, 0, 0,
                      "%d-%02d-%02d" % (random.randint(1980, 2024), random.randint(1, 12), random.randint(1, 28)),
                      random.choice(["CN", "JP", "US", "KR"]), random.choice(["4K", "1080P", "720P"]),
                      random.randint(0, 5), random.randint(0, 50) if played else 0,
                      stamp(seconds + 3600) if played else None, "", "", stamp(seconds), 1))
    episodes.append((new_id(seconds), rid, "", "/media/import/%06d/%s.mp4" % (i, title), 0, None, 0))
    for p in random.sample(performers, random.randint(1, 3)):
        perfLinks.append((new_id(seconds), rid, p[0], 0))
    for t in random.sample(tags, random.randint(1, 4)):
        tagLinks.append((new_id(seconds), rid, t[0], 0))
con.executemany("INSERT INTO resources (id, filesBases_id, title, keyWords, issueNumber, mode, coverPoster, "
                "coverPosterMode, coverPosterWidth, coverPosterHeight, issuingDate, country, definition, stars, hot, "
                "lastPlayTime, lastPlayFile, abstract, addTime, status) VALUES (%s)" % ",".join("?" * 20), resources)
con.executemany("INSERT INTO resourcesDramaSeries (id, resources_id, type, src, sort, m3u8BuilderTime, "
                "m3u8BuilderStatus) VALUES (?,?,?,?,?,?,?)", episodes)
con.executemany("INSERT INTO resourcesPerformers (id, resources_id, performer_id, sort) VALUES (?,?,?,?)", perfLinks)
con.executemany("INSERT INTO resourcesTags (id, resources_id, tag_id, sort) VALUES (?,?,?,?)", tagLinks)
con.commit()
if analyze:
    con.execute("ANALYZE")
con.close()
print(fb, tags[17][0])
print("rows: resources %d, episodes %d, performer links %d, tag links %d" %
      (len(resources), len(episodes), len(perfLinks), len(tagLinks)), file=sys.stderr)

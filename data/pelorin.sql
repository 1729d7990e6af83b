-- The main database of Pelorin ("pelorin.mdb"): the band memories, the broadcast, beacon, private,
-- satellite, crossband and repeater memories, the logbook and the sked book. The build turns this text
-- into the template "vantorelmdb1.bin" (an SQLite 3 file), from which a user's first database is made.
-- Every field is text; text compares and sorts without regard to case.

-- Band memories, one table per band, 160 m to 70 cm.
-- band memories, table QRG160
CREATE TABLE QRG160 (
  nr TEXT COLLATE NOCASE,
  frequenzy TEXT COLLATE NOCASE,
  mode TEXT COLLATE NOCASE,
  text TEXT COLLATE NOCASE,
  skip TEXT COLLATE NOCASE
);
INSERT INTO QRG160 (nr, frequenzy, mode, text, skip) VALUES ('1', '1.838.000', 'CW', 'CW DX', '0');
INSERT INTO QRG160 (nr, frequenzy, mode, text, skip) VALUES ('2', '1.843.000', 'LSB', 'SSB DX', '0');
-- band memories, table QRG80
CREATE TABLE QRG80 (
  nr TEXT COLLATE NOCASE,
  frequenzy TEXT COLLATE NOCASE,
  mode TEXT COLLATE NOCASE,
  text TEXT COLLATE NOCASE,
  skip TEXT COLLATE NOCASE
);
INSERT INTO QRG80 (nr, frequenzy, mode, text, skip) VALUES ('1', '3.560.000', 'CW', 'QRP CW', '0');
INSERT INTO QRG80 (nr, frequenzy, mode, text, skip) VALUES ('2', '3.690.000', 'LSB', 'SSB QRP', '0');
-- band memories, table QRG40
CREATE TABLE QRG40 (
  nr TEXT COLLATE NOCASE,
  frequenzy TEXT COLLATE NOCASE,
  mode TEXT COLLATE NOCASE,
  text TEXT COLLATE NOCASE,
  skip TEXT COLLATE NOCASE
);
INSERT INTO QRG40 (nr, frequenzy, mode, text, skip) VALUES ('1', '7.030.000', 'CW', 'QRP CW', '0');
INSERT INTO QRG40 (nr, frequenzy, mode, text, skip) VALUES ('2', '7.074.000', 'USB', 'digital', '0');
INSERT INTO QRG40 (nr, frequenzy, mode, text, skip) VALUES ('3', '7.090.000', 'LSB', 'SSB QRP', '0');
-- band memories, table QRG30
CREATE TABLE QRG30 (
  nr TEXT COLLATE NOCASE,
  frequenzy TEXT COLLATE NOCASE,
  mode TEXT COLLATE NOCASE,
  text TEXT COLLATE NOCASE,
  skip TEXT COLLATE NOCASE
);
INSERT INTO QRG30 (nr, frequenzy, mode, text, skip) VALUES ('1', '10.116.000', 'CW', 'QRP CW', '0');
INSERT INTO QRG30 (nr, frequenzy, mode, text, skip) VALUES ('2', '10.136.000', 'USB', 'digital', '0');
-- band memories, table QRG20
CREATE TABLE QRG20 (
  nr TEXT COLLATE NOCASE,
  frequenzy TEXT COLLATE NOCASE,
  mode TEXT COLLATE NOCASE,
  text TEXT COLLATE NOCASE,
  skip TEXT COLLATE NOCASE
);
INSERT INTO QRG20 (nr, frequenzy, mode, text, skip) VALUES ('1', '14.060.000', 'CW', 'QRP CW', '0');
INSERT INTO QRG20 (nr, frequenzy, mode, text, skip) VALUES ('2', '14.074.000', 'USB', 'digital', '0');
INSERT INTO QRG20 (nr, frequenzy, mode, text, skip) VALUES ('3', '14.200.000', 'USB', 'DX window', '0');
INSERT INTO QRG20 (nr, frequenzy, mode, text, skip) VALUES ('4', '14.285.000', 'USB', 'QRP SSB', '0');
-- band memories, table QRG17
CREATE TABLE QRG17 (
  nr TEXT COLLATE NOCASE,
  frequenzy TEXT COLLATE NOCASE,
  mode TEXT COLLATE NOCASE,
  text TEXT COLLATE NOCASE,
  skip TEXT COLLATE NOCASE
);
INSERT INTO QRG17 (nr, frequenzy, mode, text, skip) VALUES ('1', '18.086.000', 'CW', 'QRP CW', '0');
INSERT INTO QRG17 (nr, frequenzy, mode, text, skip) VALUES ('2', '18.130.000', 'USB', 'SSB QRP', '0');
-- band memories, table QRG15
CREATE TABLE QRG15 (
  nr TEXT COLLATE NOCASE,
  frequenzy TEXT COLLATE NOCASE,
  mode TEXT COLLATE NOCASE,
  text TEXT COLLATE NOCASE,
  skip TEXT COLLATE NOCASE
);
INSERT INTO QRG15 (nr, frequenzy, mode, text, skip) VALUES ('1', '21.060.000', 'CW', 'QRP CW', '0');
INSERT INTO QRG15 (nr, frequenzy, mode, text, skip) VALUES ('2', '21.285.000', 'USB', 'SSB QRP', '0');
-- band memories, table QRG12
CREATE TABLE QRG12 (
  nr TEXT COLLATE NOCASE,
  frequenzy TEXT COLLATE NOCASE,
  mode TEXT COLLATE NOCASE,
  text TEXT COLLATE NOCASE,
  skip TEXT COLLATE NOCASE
);
INSERT INTO QRG12 (nr, frequenzy, mode, text, skip) VALUES ('1', '24.906.000', 'CW', 'QRP CW', '0');
INSERT INTO QRG12 (nr, frequenzy, mode, text, skip) VALUES ('2', '24.950.000', 'USB', 'SSB QRP', '0');
-- band memories, table QRG10
CREATE TABLE QRG10 (
  nr TEXT COLLATE NOCASE,
  frequenzy TEXT COLLATE NOCASE,
  mode TEXT COLLATE NOCASE,
  text TEXT COLLATE NOCASE,
  skip TEXT COLLATE NOCASE
);
INSERT INTO QRG10 (nr, frequenzy, mode, text, skip) VALUES ('1', '28.060.000', 'CW', 'QRP CW', '0');
INSERT INTO QRG10 (nr, frequenzy, mode, text, skip) VALUES ('2', '28.360.000', 'USB', 'SSB QRP', '0');
INSERT INTO QRG10 (nr, frequenzy, mode, text, skip) VALUES ('3', '29.600.000', 'FM', 'FM calling', '0');
-- band memories, table QRG6
CREATE TABLE QRG6 (
  nr TEXT COLLATE NOCASE,
  frequenzy TEXT COLLATE NOCASE,
  mode TEXT COLLATE NOCASE,
  text TEXT COLLATE NOCASE,
  skip TEXT COLLATE NOCASE
);
INSERT INTO QRG6 (nr, frequenzy, mode, text, skip) VALUES ('1', '50.090.000', 'CW', 'CW calling', '0');
INSERT INTO QRG6 (nr, frequenzy, mode, text, skip) VALUES ('2', '50.150.000', 'USB', 'SSB calling', '0');
INSERT INTO QRG6 (nr, frequenzy, mode, text, skip) VALUES ('3', '51.510.000', 'FM', 'FM calling', '0');
-- band memories, table QRG2
CREATE TABLE QRG2 (
  nr TEXT COLLATE NOCASE,
  frequenzy TEXT COLLATE NOCASE,
  mode TEXT COLLATE NOCASE,
  text TEXT COLLATE NOCASE,
  skip TEXT COLLATE NOCASE
);
INSERT INTO QRG2 (nr, frequenzy, mode, text, skip) VALUES ('1', '144.050.000', 'CW', 'CW calling', '0');
INSERT INTO QRG2 (nr, frequenzy, mode, text, skip) VALUES ('2', '144.300.000', 'USB', 'SSB calling', '0');
INSERT INTO QRG2 (nr, frequenzy, mode, text, skip) VALUES ('3', '145.500.000', 'FM', 'FM calling', '0');
-- band memories, table QRG070
CREATE TABLE QRG070 (
  nr TEXT COLLATE NOCASE,
  frequenzy TEXT COLLATE NOCASE,
  mode TEXT COLLATE NOCASE,
  text TEXT COLLATE NOCASE,
  skip TEXT COLLATE NOCASE
);
INSERT INTO QRG070 (nr, frequenzy, mode, text, skip) VALUES ('1', '432.050.000', 'CW', 'CW calling', '0');
INSERT INTO QRG070 (nr, frequenzy, mode, text, skip) VALUES ('2', '432.200.000', 'USB', 'SSB calling', '0');
INSERT INTO QRG070 (nr, frequenzy, mode, text, skip) VALUES ('3', '433.500.000', 'FM', 'FM calling', '0');

-- Broadcast, beacon and private memories: the band memories' layout.
-- broadcast memories
CREATE TABLE QRGBC (
  nr TEXT COLLATE NOCASE,
  frequenzy TEXT COLLATE NOCASE,
  mode TEXT COLLATE NOCASE,
  text TEXT COLLATE NOCASE,
  skip TEXT COLLATE NOCASE
);
INSERT INTO QRGBC (nr, frequenzy, mode, text, skip) VALUES ('1', '9.410.000', 'AM', 'shortwave BC', '0');
INSERT INTO QRGBC (nr, frequenzy, mode, text, skip) VALUES ('2', '153.000', 'AM', 'longwave BC', '0');
INSERT INTO QRGBC (nr, frequenzy, mode, text, skip) VALUES ('3', '6.000.000', 'AM', '49 m band', '0');
-- beacon memories
CREATE TABLE QRGBEACON (
  nr TEXT COLLATE NOCASE,
  frequenzy TEXT COLLATE NOCASE,
  mode TEXT COLLATE NOCASE,
  text TEXT COLLATE NOCASE,
  skip TEXT COLLATE NOCASE
);
INSERT INTO QRGBEACON (nr, frequenzy, mode, text, skip) VALUES ('1', '14.100.000', 'CW', 'beacons 20 m', '0');
INSERT INTO QRGBEACON (nr, frequenzy, mode, text, skip) VALUES ('2', '28.200.000', 'CW', 'beacons 10 m', '0');
INSERT INTO QRGBEACON (nr, frequenzy, mode, text, skip) VALUES ('3', '50.000.000', 'CW', 'beacons 6 m', '0');
-- private memories, HF
CREATE TABLE QRGPRIV (
  nr TEXT COLLATE NOCASE,
  frequenzy TEXT COLLATE NOCASE,
  mode TEXT COLLATE NOCASE,
  text TEXT COLLATE NOCASE,
  skip TEXT COLLATE NOCASE
);
INSERT INTO QRGPRIV (nr, frequenzy, mode, text, skip) VALUES ('1', '3.700.000', 'LSB', 'local net', '0');
INSERT INTO QRGPRIV (nr, frequenzy, mode, text, skip) VALUES ('2', '7.150.000', 'LSB', 'evening net', '0');
-- private memories, VHF and UHF
CREATE TABLE QRGPRIV2 (
  nr TEXT COLLATE NOCASE,
  frequenzy TEXT COLLATE NOCASE,
  mode TEXT COLLATE NOCASE,
  text TEXT COLLATE NOCASE,
  skip TEXT COLLATE NOCASE
);
INSERT INTO QRGPRIV2 (nr, frequenzy, mode, text, skip) VALUES ('1', '145.525.000', 'FM', 'simplex', '0');
INSERT INTO QRGPRIV2 (nr, frequenzy, mode, text, skip) VALUES ('2', '433.450.000', 'FM', 'simplex', '0');

-- Satellite and crossband memories: receive (VFO1) and transmit (VFO2) frequency and mode; the
-- offsets are kept for later use.
-- satellite memories
CREATE TABLE QRGsat (
  nr TEXT COLLATE NOCASE,
  frequenzy TEXT COLLATE NOCASE,
  mode TEXT COLLATE NOCASE,
  frequenzy2 TEXT COLLATE NOCASE,
  mode2 TEXT COLLATE NOCASE,
  offset TEXT COLLATE NOCASE,
  offset2 TEXT COLLATE NOCASE,
  text TEXT COLLATE NOCASE,
  skip TEXT COLLATE NOCASE
);
INSERT INTO QRGsat (nr, frequenzy, mode, frequenzy2, mode2, offset, offset2, text, skip) VALUES ('1', '29.400.000', 'USB', '145.900.000', 'USB', '0.0', '0.0', 'linear', '0');
INSERT INTO QRGsat (nr, frequenzy, mode, frequenzy2, mode2, offset, offset2, text, skip) VALUES ('2', '145.800.000', 'FM', '145.990.000', 'FM', '0.0', '0.0', 'voice downlink', '0');
INSERT INTO QRGsat (nr, frequenzy, mode, frequenzy2, mode2, offset, offset2, text, skip) VALUES ('3', '435.300.000', 'FM', '145.850.000', 'FM', '0.0', '0.0', 'FM satellite', '0');
-- crossband repeater memories
CREATE TABLE QRGcross (
  nr TEXT COLLATE NOCASE,
  frequenzy TEXT COLLATE NOCASE,
  mode TEXT COLLATE NOCASE,
  frequenzy2 TEXT COLLATE NOCASE,
  mode2 TEXT COLLATE NOCASE,
  offset TEXT COLLATE NOCASE,
  offset2 TEXT COLLATE NOCASE,
  text TEXT COLLATE NOCASE,
  skip TEXT COLLATE NOCASE
);
INSERT INTO QRGcross (nr, frequenzy, mode, frequenzy2, mode2, offset, offset2, text, skip) VALUES ('1', '145.500.000', 'FM', '433.500.000', 'FM', '0.0', '0.0', '2 m to 70 cm', '0');
INSERT INTO QRGcross (nr, frequenzy, mode, frequenzy2, mode2, offset, offset2, text, skip) VALUES ('2', '433.500.000', 'FM', '145.500.000', 'FM', '0.0', '0.0', '70 cm to 2 m', '0');

-- Repeater memories: the shift as a sign and MHz ("-0.6", "+7.6").
-- repeater memories, HF
CREATE TABLE QRGREPhf (
  nr TEXT COLLATE NOCASE,
  offset TEXT COLLATE NOCASE,
  frequenzy TEXT COLLATE NOCASE,
  mode TEXT COLLATE NOCASE,
  text TEXT COLLATE NOCASE,
  skip TEXT COLLATE NOCASE
);
INSERT INTO QRGREPhf (nr, offset, frequenzy, mode, text, skip) VALUES ('1', '-0.1', '29.620.000', 'FM', '10 m repeater', '0');
-- repeater memories, VHF
CREATE TABLE QRGREPvhf (
  nr TEXT COLLATE NOCASE,
  offset TEXT COLLATE NOCASE,
  frequenzy TEXT COLLATE NOCASE,
  mode TEXT COLLATE NOCASE,
  text TEXT COLLATE NOCASE,
  skip TEXT COLLATE NOCASE
);
INSERT INTO QRGREPvhf (nr, offset, frequenzy, mode, text, skip) VALUES ('1', '-0.6', '145.600.000', 'FM', '2 m repeater', '0');
INSERT INTO QRGREPvhf (nr, offset, frequenzy, mode, text, skip) VALUES ('2', '-0.6', '145.725.000', 'FM', '2 m repeater', '0');
-- repeater memories, UHF
CREATE TABLE QRGREPuhf (
  nr TEXT COLLATE NOCASE,
  offset TEXT COLLATE NOCASE,
  frequenzy TEXT COLLATE NOCASE,
  mode TEXT COLLATE NOCASE,
  text TEXT COLLATE NOCASE,
  skip TEXT COLLATE NOCASE
);
INSERT INTO QRGREPuhf (nr, offset, frequenzy, mode, text, skip) VALUES ('1', '-7.6', '438.650.000', 'FM', 'club', '0');
INSERT INTO QRGREPuhf (nr, offset, frequenzy, mode, text, skip) VALUES ('2', '-7.6', '439.050.000', 'FM', '70 cm repeater', '0');

-- The station logbook and the sked book (planned contacts); both start empty.
-- logbook
CREATE TABLE LOG (
  nr TEXT COLLATE NOCASE,
  date TEXT COLLATE NOCASE,
  time TEXT COLLATE NOCASE,
  callsign TEXT COLLATE NOCASE,
  name TEXT COLLATE NOCASE,
  frequenzy TEXT COLLATE NOCASE,
  mode TEXT COLLATE NOCASE,
  rxRST TEXT COLLATE NOCASE,
  txRST TEXT COLLATE NOCASE,
  contact TEXT COLLATE NOCASE,
  QTH TEXT COLLATE NOCASE,
  QSLstatus TEXT COLLATE NOCASE,
  description TEXT COLLATE NOCASE
);
-- sked book
CREATE TABLE SKED (
  nr TEXT COLLATE NOCASE,
  date TEXT COLLATE NOCASE,
  time TEXT COLLATE NOCASE,
  callsign TEXT COLLATE NOCASE,
  frequenzy TEXT COLLATE NOCASE,
  mode TEXT COLLATE NOCASE,
  description TEXT COLLATE NOCASE,
  skip TEXT COLLATE NOCASE
);

-- The special memory database of Pelorin ("ft847spm.mdb"): the four special memory banks S1 to S4
-- (tables QRGSpec, QRGSpec1, QRGSpec2 and QRGSpec3) with transverter frequency, shift, tones, DCS code
-- and rotor direction. The build turns this text into the template "vantorelmdb2.bin" (an SQLite 3
-- file). Every field is text; text compares and sorts without regard to case.

-- special memory bank S1
CREATE TABLE QRGSpec (
  nr TEXT COLLATE NOCASE,
  frequenzy TEXT COLLATE NOCASE,
  transfrequenzy TEXT COLLATE NOCASE,
  mode TEXT COLLATE NOCASE,
  text TEXT COLLATE NOCASE,
  offset TEXT COLLATE NOCASE,
  dcs TEXT COLLATE NOCASE,
  dec TEXT COLLATE NOCASE,
  enc TEXT COLLATE NOCASE,
  az TEXT COLLATE NOCASE,
  el TEXT COLLATE NOCASE,
  serial TEXT COLLATE NOCASE,
  skip TEXT COLLATE NOCASE
);
INSERT INTO QRGSpec (nr, frequenzy, transfrequenzy, mode, text, offset, dcs, dec, enc, az, el, serial, skip) VALUES ('1', '145.500.000', '0', 'FM', 'FM calling', '0', '0', '0', '0', '0', '0', '0', '0');
INSERT INTO QRGSpec (nr, frequenzy, transfrequenzy, mode, text, offset, dcs, dec, enc, az, el, serial, skip) VALUES ('2', '145.600.000', '0', 'FM', 'repeater R0', '-0.6', '0', '0', '88.5', '0', '0', '0', '0');

-- special memory bank S2
CREATE TABLE QRGSpec1 (
  nr TEXT COLLATE NOCASE,
  frequenzy TEXT COLLATE NOCASE,
  transfrequenzy TEXT COLLATE NOCASE,
  mode TEXT COLLATE NOCASE,
  text TEXT COLLATE NOCASE,
  offset TEXT COLLATE NOCASE,
  dcs TEXT COLLATE NOCASE,
  dec TEXT COLLATE NOCASE,
  enc TEXT COLLATE NOCASE,
  az TEXT COLLATE NOCASE,
  el TEXT COLLATE NOCASE,
  serial TEXT COLLATE NOCASE,
  skip TEXT COLLATE NOCASE
);
INSERT INTO QRGSpec1 (nr, frequenzy, transfrequenzy, mode, text, offset, dcs, dec, enc, az, el, serial, skip) VALUES ('1', '433.500.000', '0', 'FM', 'FM calling', '0', '0', '0', '0', '0', '0', '0', '0');

-- special memory bank S3
CREATE TABLE QRGSpec2 (
  nr TEXT COLLATE NOCASE,
  frequenzy TEXT COLLATE NOCASE,
  transfrequenzy TEXT COLLATE NOCASE,
  mode TEXT COLLATE NOCASE,
  text TEXT COLLATE NOCASE,
  offset TEXT COLLATE NOCASE,
  dcs TEXT COLLATE NOCASE,
  dec TEXT COLLATE NOCASE,
  enc TEXT COLLATE NOCASE,
  az TEXT COLLATE NOCASE,
  el TEXT COLLATE NOCASE,
  serial TEXT COLLATE NOCASE,
  skip TEXT COLLATE NOCASE
);
INSERT INTO QRGSpec2 (nr, frequenzy, transfrequenzy, mode, text, offset, dcs, dec, enc, az, el, serial, skip) VALUES ('1', '438.650.000', '0', 'FM', 'repeater DCS', '-7.6', '023', '0', '0', '0', '0', '0', '0');

-- special memory bank S4
CREATE TABLE QRGSpec3 (
  nr TEXT COLLATE NOCASE,
  frequenzy TEXT COLLATE NOCASE,
  transfrequenzy TEXT COLLATE NOCASE,
  mode TEXT COLLATE NOCASE,
  text TEXT COLLATE NOCASE,
  offset TEXT COLLATE NOCASE,
  dcs TEXT COLLATE NOCASE,
  dec TEXT COLLATE NOCASE,
  enc TEXT COLLATE NOCASE,
  az TEXT COLLATE NOCASE,
  el TEXT COLLATE NOCASE,
  serial TEXT COLLATE NOCASE,
  skip TEXT COLLATE NOCASE
);
INSERT INTO QRGSpec3 (nr, frequenzy, transfrequenzy, mode, text, offset, dcs, dec, enc, az, el, serial, skip) VALUES ('1', '145.800.000', '0', 'FM', 'satellite pass', '0', '0', '0', '0', '180', '30', '1', '0');

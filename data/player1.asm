; SPDX-License-Identifier: GPL-2.0-or-later
; The C64 playroutine of packed songs: six channels on two SID chips.
;
; Assembled once to run at $1000 and adapted by the packer's relocation walk, which reads the
; code as a stream of instructions from $1000 (skipping $1010-$103F) up to the $00 at $14FD.
; Hence the rules of this file:
; - no data between instructions, no opcode $00 or $01, no undocumented opcode;
; - every three-byte operand names a place inside this image, a SID register ($D4xx, $D5xx)
;   or a packed data area ($40xx-$47xx, see below); anything else would be moved with the
;   image;
; - the four play parameters are marker pairs ($FF, placeholder) that the walk turns into
;   LDA # or CMP # in this order: initial tempo counter, row fetch tick, hard-restart
;   attack/decay, hard-restart sustain/release;
; - variables outside the fixed blocks live in immediate operands (self-modified), and the
;   orderlist read counter in the last NOP before the timing mark counter;
; - the handler tables hold low bytes only: each table's handlers start in one page, the two
;   tables' pages differ (the code between them may cross pages); the start actions start in
;   the upper half of their page, startNone (never called: the row start tests bit 7 of the
;   low byte) in the lower half.
; The code fills $1040-$14FA; the one free byte is the NOP at $14FB, before the read counter.
;
; Channels are indexed by X = 0, 7, 14 (first SID) and 21, 28, 35 (second SID). The two filter
; programs are indexed by X = 0 and 21 and keep their state in the unused bytes 5 and 6 of
; block D.

!cpu 6502

; --- Packed data areas, resolved by the relocation walk ----------------------------------
INSTR   = $4000         ; instrument table, 8 low; indexed by instrument x 8, + field
WAVE    = $4100         ; wave column, 1 low; indexed by the 1-based pair position
NOTES   = $4200         ; note column, 1 low
SONGLO  = $4300         ; songtable low bytes
SONGHI  = $4400         ; songtable high bytes
PATLO   = $4500         ; pattern table low bytes
PATHI   = $4600         ; pattern table high bytes
FILT    = $4700         ; filter table; indexed by step offset, + field

; --- SID registers ------------------------------------------------------------------------
SID1    = $D400         ; first chip, voices indexed by X = 0, 7, 14
SID2V   = $D4EB         ; second chip's voices, indexed by X = 21, 28, 35 ($D500 - 21)
SID2    = $D500         ; second chip's filter registers

; --- Zero page ----------------------------------------------------------------------------
PTR     = $FC           ; pointer into an orderlist or pattern; also scratch ($FC, $FD)
SCRATCH = $FD

; --- Image layout -------------------------------------------------------------------------
TIMING  = $14FD         ; timing mark counter, followed by the variable blocks
BLOCKA  = $14FE
BLOCKB  = BLOCKA + 42
BLOCKC  = BLOCKB + 42
BLOCKD  = BLOCKC + 42
FREQHI  = $15A6
FREQLO  = $1606

A_CTRL   = BLOCKA + 0   ; control byte (waveform)
A_WPOS   = BLOCKA + 1   ; wavetable position, 0 = stopped
A_RUN    = BLOCKA + 2   ; empty-row run counter
A_REPEAT = BLOCKA + 3
A_TRANS  = BLOCKA + 4   ; the last transpose entry as read, ORDER_TRANSPOSE_ZERO = none
A_ORDPOS = BLOCKA + 5
A_ROWPOS = BLOCKA + 6   ; pattern position, $FF = pattern ended

B_FREQLO  = BLOCKB + 0
B_FREQHI  = BLOCKB + 1
B_PULSEHI = BLOCKB + 2  ; 4 bits
B_PULSELO = BLOCKB + 3  ; bit 0 = modulation direction, 1 = down
B_AD      = BLOCKB + 4
B_SR      = BLOCKB + 5
B_GATE    = BLOCKB + 6  ; $FF or $FE

C_INFO    = BLOCKC + 0  ; info byte of the fetched row
C_DATA    = BLOCKC + 1  ; data byte of the fetched row
C_CMD     = BLOCKC + 2
C_CMDDATA = BLOCKC + 3
C_NOTE    = BLOCKC + 4
C_NEWNOTE = BLOCKC + 5  ; $FF = none
C_INSTR   = BLOCKC + 6  ; instrument x 8

D_PHASE   = BLOCKD + 0  ; wavetable delay, arpeggio and vibrato counter
D_SONGIDX = BLOCKD + 1
D_PATTERN = BLOCKD + 2
D_TICK    = BLOCKD + 3
D_TEMPO   = BLOCKD + 4

; Filter program, X = 0 or 21.
F_DUR   = BLOCKD + 5
F_SPEED = BLOCKD + 6
F_NEXT  = BLOCKD + 12
F_CUT   = BLOCKD + 13
F_RES   = BLOCKD + 19
F_TYPE  = BLOCKD + 20

CHANNEL_STRIDE = 7
CHANNELS_END   = 42
SECOND_SID     = 21
INSTRUMENT_ONE = 8
NO_NOTE        = $FF
GATE_ON        = $FF
GATE_OFF       = $FE
NOTE_START_CONTROL = $09        ; test bit and gate
KEY_OFF        = $5E
REST           = $5F
SHORT_ROW      = $60
EMPTY_RUN      = $C0
PATTERN_END    = $FF
ORDER_REPEAT   = $D0
ORDER_TRANSPOSE = $E0
ORDER_TRANSPOSE_ZERO = $F0
ORDER_END      = $FF
WAVE_END       = $FF
CMD_TONEPORTA  = 3
CMD_SET_SR     = 6
TEMPO_TIMING_MARK = $EF
START_TEMPO    = 5
ORDER_READS    = 33             ; orderlist entries read per call, all channels together
SONG_ENDED     = $40            ; the armed state after the last call reached the song's end
STOPPED        = $80            ; its state once the gates are off: play returns at once

!macro parameter {
        !byte $FF, $00
}

        * = $1000
        jmp init
        jmp play

; A = subtune. Arms the initialisation that the next play call runs.
init:   asl
        sta subtune + 1         ; 2 x subtune
        lda #1
        sta armed + 1
stopped:                        ; play's early return too
        rts
!if * != $1010 { !error "init must end at $100F" }

startTable:
        !byte <startNone, <startNone, <startNone, <start3, <startNone, <start5, <start6, <start7
effectTable:
        !byte <arpeggio, <portaUp, <portaDown, <tonePorta, <vibrato, <effectNone, <effectNone, <effectNone
author:
        !fill 32, $20
!if * != $1040 { !error "the code must start at $1040" }

; --- Play -----------------------------------------------------------------------------------
play:   bit armed + 1
        bmi stopped
        lda PTR
        pha
        lda SCRATCH
        pha
        ldx #0
        jsr filterFrame
        sty SID1 + $16
        ldy F_RES
        sty SID1 + $17
        sta SID1 + $18
        ldx #SECOND_SID
        jsr filterFrame
        sty SID2 + $16
        ldy F_RES + SECOND_SID
        sty SID2 + $17
        sta SID2 + $18
armed:  lda #0                  ; 1 after init, SONG_ENDED, STOPPED
        beq channels

; The call after init: block A cleared, filter step 0 on both chips, every channel waiting for
; its first orderlist entry; no row is processed. The call after the song's end does the same,
; which turns every gate and waveform off, and leaves the routine stopped until the next init.
initialise:
        asl
        and #STOPPED
        sta armed + 1
        lda #0
        ldx #CHANNELS_END - 1
-       sta BLOCKA,x
        dex
        bpl -
        sta SID1 + $15
        sta SID2 + $15
        tay
        tax
        jsr applyStep
        ldx #SECOND_SID
        jsr applyStep
subtune:
        lda #0                  ; 2 x subtune
        asl
        adc subtune + 1         ; 6 x subtune: carry clear below subtune 64
        sta songIndex + 1
        lda #<initChannel
        bne setStep


; --- Channels -------------------------------------------------------------------------------
channels:
        lda #<channelStep
setStep:
        sta stepCall + 1
        lda #ORDER_READS
        sta orderBudget
        ldx #0
; The registers of each chip's voices are written straight through the chip's voice base,
; indexed by X; the chip test leaves the carry known for the step to the next channel.
channelLoop:
stepCall:
        jsr channelStep         ; initChannel in the call after init
        cpx #SECOND_SID
        bcs secondChipVoice
        lda B_PULSELO,x
        sta SID1 + 2,x
        lda B_PULSEHI,x
        sta SID1 + 3,x
        lda B_AD,x
        sta SID1 + 5,x
        lda B_SR,x
        sta SID1 + 6,x
        lda B_FREQLO,x
        sta SID1 + 0,x
        lda B_FREQHI,x
        sta SID1 + 1,x
        lda A_CTRL,x
        and B_GATE,x
        sta SID1 + 4,x
        txa
        adc #CHANNEL_STRIDE     ; carry clear
        tax
        bcc channelLoop         ; up to the second chip's first voice
secondChipVoice:
        lda B_PULSELO,x
        sta SID2V + 2,x
        lda B_PULSEHI,x
        sta SID2V + 3,x
        lda B_AD,x
        sta SID2V + 5,x
        lda B_SR,x
        sta SID2V + 6,x
        lda B_FREQLO,x
        sta SID2V + 0,x
        lda B_FREQHI,x
        sta SID2V + 1,x
        lda A_CTRL,x
        and B_GATE,x
        sta SID2V + 4,x
        txa
        adc #CHANNEL_STRIDE - 1 ; carry set
        tax
        cpx #CHANNELS_END
        bcc channelLoop
finish:
        pla
        sta SCRATCH
        pla
        sta PTR
        rts

; --- Filter programs ------------------------------------------------------------------------
; One frame of program X (0 or 21). Returns its cutoff in Y and its type/volume byte in A; play
; writes them and the resonance/routing byte to the chip.
filterFrame:
        lda F_DUR,x
        beq filterStep
        dec F_DUR,x             ; a sweep runs on into the registers, a step jumps there
        lda F_CUT,x
        clc
        adc F_SPEED,x
        sta F_CUT,x
        tay
filterType:
        lda F_TYPE,x
volumeMask:
        and #$FF
        rts
filterStep:
        ldy F_NEXT,x
        beq +
        stx stepChannel + 1
        jsr applyStep
+       ldy F_CUT,x
        jmp filterType

; --- Wavetable ------------------------------------------------------------------------------
waveOrEffect:
        ldy A_WPOS,x
        bne waveStep
        ldy C_CMD,x
        lda effectTable,y
        sta effectJump + 1
effectJump:
        jmp arpeggio

waveStep:
        lda WAVE,y
        cmp #WAVE_END           ; entered an end mark: stop where it stands
        beq waveStop
        cmp #8
        bcs +
        cmp D_PHASE,x           ; delay
        beq ++
        inc D_PHASE,x
        rts
+       sta A_CTRL,x
++      lda #0
        sta D_PHASE,x
        lda WAVE + 1,y
        cmp #WAVE_END
        beq waveJump
        inc A_WPOS,x            ; not 0: the last pair of the wave column is an end mark
        bne waveFrequency
; A jump entry follows: looping wavetables take this path every step, so it runs on into the
; frequency.
waveJump:
        lda NOTES + 1,y         ; target pair in the current instrument, 0 = stop; carry set
        beq +
        sbc #1
        sty SCRATCH
        ldy C_INSTR,x
        clc
        adc INSTR + 7,y
        ldy SCRATCH
+       sta A_WPOS,x
waveFrequency:
        lda NOTES,y
        bmi setNoteFrequency
; Frequency of the current note + A.
noteOffset:
        clc
        adc C_NOTE,x
; Frequency of note A (bits 0-6).
setNoteFrequency:
        and #$7F
        tay
setFrequencyOfY:
        lda FREQLO,y
        sta B_FREQLO,x
        lda FREQHI,y
        sta B_FREQHI,x
        rts
waveStop:
        lda #0
        sta A_WPOS,x
channelStepDone:
        rts


; --- Note start -----------------------------------------------------------------------------
startNote:                      ; A = the new note
        sta C_NOTE,x
        lda #NO_NOTE
        sta C_NEWNOTE,x
        sta B_GATE,x            ; GATE_ON
        ldy C_INSTR,x
        lda INSTR + 2,y
        beq +
        and #$F0
        sta B_PULSELO,x
        eor INSTR + 2,y         ; the low nibble
        sta B_PULSEHI,x
+       lda INSTR + 7,y
        sta A_WPOS,x
        lda INSTR + 0,y
        sta B_AD,x
        lda C_CMD,x
        cmp #CMD_SET_SR
        beq +
        lda INSTR + 1,y
        sta B_SR,x
+       lda #NOTE_START_CONTROL
        sta A_CTRL,x
        lda INSTR + 6,y
        beq channelStepDone
        tay
        jmp applyChannelStep

rowStart:
        lda C_INFO,x
        tay
        and #$F8
        beq +
        sta C_INSTR,x
+       tya
        and #7
        sta C_CMD,x
        tay
        lda C_DATA,x
        sta C_CMDDATA,x
        lda startTable,y
        bpl +                   ; no start action (startNone)
        sta startCall + 1
startCall:
        jsr start3              ; its low byte set above: the row's start action
+       lda C_NEWNOTE,x
        bpl startNote
        lda A_WPOS,x            ; a running wavetable takes its step
        bne runningFrame
        tya                     ; command 0 takes an arpeggio step at once: its effect
        beq runningFrame        ; (Y is the command, or after start5 its step, whose
        bne patternWork         ; command has no effect)

; A run of empty rows starts: its counter counts up to 0, one row per fetch.
emptyRun:
        adc #0                  ; carry set: byte + 1
        sta A_RUN,x
        iny
        tya
        sta A_ROWPOS,x
        rts
emptyRowOfRun:
        inc A_RUN,x
        rts

; The call after init runs this in place of channelStep, before each voice's registers.
initChannel:
songIndex:
        lda #0                  ; 6 x subtune + channel
        sta D_SONGIDX,x
        inc songIndex + 1
        lda #START_TEMPO
        sta D_TEMPO,x
        +parameter              ; LDA #initial tempo counter
        sta D_TICK,x
        lda #ORDER_TRANSPOSE_ZERO
        sta A_TRANS,x
        lda #NO_NOTE
        sta A_ROWPOS,x
        sta C_NEWNOTE,x
        rts

channelStep:
!if >initChannel != >channelStep { !error "initChannel must share channelStep's page" }
!if <initChannel = 0 { !error "initialise branches on initChannel's low byte" }
        dec D_TICK,x
        beq rowStart
        bpl runningFrame
        lda D_TEMPO,x           ; reload
        cmp #2
        bcs ++
        tay                     ; funktempo: filter step 0's bytes 2 and 3
        eor #1
        sta D_TEMPO,x
        lda FILT + 2,y
++      sta D_TICK,x
runningFrame:
        jsr waveOrEffect

patternWork:
        lda D_TICK,x
        +parameter              ; CMP #row fetch tick
        bne noFetch
; --- Row fetch ------------------------------------------------------------------------------
fetchRow:
        ldy A_ROWPOS,x
        iny
        bne +
        jsr advanceOrderlist    ; due before the pattern's end was noticed
        bne fetchDone           ; the song ended (Z clear only from songEnd)
+       lda A_RUN,x
        bne emptyRowOfRun
        ldy D_PATTERN,x
        lda PATLO,y
        sta PTR
        lda PATHI,y
        sta PTR + 1
        ldy A_ROWPOS,x
        lda (PTR),y
        cmp #EMPTY_RUN
        bcs emptyRun
        cmp #SHORT_ROW
        bcc +
        sbc #SHORT_ROW
        pha
        bcs rowNote
+       pha
        iny
        lda (PTR),y
        sta C_INFO,x
        iny
        lda (PTR),y
        sta C_DATA,x
rowNote:
        iny
        lda (PTR),y
        cmp #PATTERN_END
        beq +
        tya
+       sta A_ROWPOS,x
        pla
        cmp #REST
        bcs fetchDone
        cmp #KEY_OFF
        beq gateOff
        adc #$100 - ORDER_TRANSPOSE_ZERO   ; carry clear
        adc A_TRANS,x           ; the entry's transpose, modulo 256
        bmi +                   ; out of range: dropped, gate off and hard restart remain
        sta C_NEWNOTE,x
+       lda C_INFO,x
        and #7
        cmp #CMD_TONEPORTA
        beq fetchDone
        ldy C_INSTR,x
        lda INSTR + 3,y
        lsr
        bcs gateOff             ; the instrument switches hard restart off
        +parameter              ; LDA #hard-restart attack/decay
        sta B_AD,x
        +parameter              ; LDA #hard-restart sustain/release
        sta B_SR,x
gateOff:
        lda #GATE_OFF
        sta B_GATE,x
fetchDone:
        rts
noFetch:
        ldy A_ROWPOS,x
        iny                     ; PATTERN_END
        bne modulatePulse

; --- Orderlist ------------------------------------------------------------------------------
advanceOrderlist:
        lda A_REPEAT,x
        beq +
        dec A_REPEAT,x
        bpl patternStart        ; repeated: the same pattern again
+       dec orderBudget         ; none left: the pattern plays again
        bmi patternStart
        ldy D_SONGIDX,x
        lda SONGLO,y
        sta PTR
        lda SONGHI,y
        sta PTR + 1
        ldy A_ORDPOS,x
; Each read is paid for before it; the budget is counted down after it, so that a call whose
; reads are used up skips the orderlist at once.
readEntry:
        lda (PTR),y
        cmp #ORDER_TRANSPOSE    ; transposes first: long runs of them are the slow case
        bcc ++
        cmp #ORDER_END
        beq +
        sta A_TRANS,x           ; the entry itself: ORDER_TRANSPOSE_ZERO is no transpose
        iny
nextEntry:
        dec orderBudget
        bpl readEntry
readsUsedUp:
        tya
        sta A_ORDPOS,x
patternStart:
        lda #0
        sta A_ROWPOS,x
        rts
+       sty orderLength + 1     ; the end mark's place is the orderlist's length
        iny
        lda (PTR),y             ; the restart position
orderLength:
        cmp #0
        bcs songEnd             ; at or past the end: the song ends
        tay
        bcc nextEntry
++      iny
        cmp #ORDER_REPEAT
        bcc +
        sbc #ORDER_REPEAT
        sta A_REPEAT,x
        bcs nextEntry
+       sta D_PATTERN,x
        bcc readsUsedUp         ; carry clear: below ORDER_REPEAT
; The pattern position stays at its end, which tells a row fetch that no row follows.
songEnd:
        lda #SONG_ENDED
        sta armed + 1
; The start action of the commands that have none, never called: the row start skips the
; start actions whose low byte is below $80.
startNone:
        rts

; --- Pulse modulation -----------------------------------------------------------------------
modulatePulse:
        ldy C_INSTR,x
        lda INSTR + 3,y
        and #$FE
        sta SCRATCH             ; speed
        lda B_PULSELO,x
        lsr
        bcc pulseUp
        rol                     ; bit 0 back, carry clear: subtracts one more from an odd byte
        sbc SCRATCH
        sta B_PULSELO,x
        lda B_PULSEHI,x
        sbc #0
        dey                     ; the lower limit at INSTR + 5 - 1; Y is instrument x 8, not 0
        bne pulseLimit
pulseUp:
        asl                     ; carry clear
        adc SCRATCH
        sta B_PULSELO,x
        lda B_PULSEHI,x
        adc #0
pulseLimit:
        and #$0F
        sta B_PULSEHI,x
        cmp INSTR + 5,y         ; at or past the limit: bit 0 says down
        bcc +
        inc B_PULSELO,x
+       rts

; --- Start actions, their entries in one page ----------------------------------------------
start3: lda C_NEWNOTE,x         ; the note becomes the slide target, not started
        bmi +
        sta C_NOTE,x
        lda #NO_NOTE
        sta C_NEWNOTE,x
+       rts
start6: lda C_CMDDATA,x
        sta B_SR,x
        rts
start5: ldy C_CMDDATA,x
; Applies the filter step at offset Y to the filter program of the channel's chip.
applyChannelStep:
        stx stepChannel + 1
        cpx #SECOND_SID
        ldx #0
        bcc +
        ldx #SECOND_SID
+
; Applies the filter step at offset Y to the program X (0 or 21), then sets X to the operand
; of stepChannel. Keeps Y. The cutoff speed is taken from every step: it counts only while a
; duration runs, which only a speed step sets.
applyStep:
        lda FILT + 0,y
        beq speedStep
        sta F_RES,x
        lda FILT + 1,y
        sta F_TYPE,x
        lda FILT + 2,y
        sta F_SPEED,x
        beq ++                  ; 0 keeps the cutoff; the duration becomes 0 too
        sta F_CUT,x
        lda #0
        beq ++
speedStep:
        lda FILT + 2,y
        sta F_SPEED,x
        lda FILT + 1,y
++      sta F_DUR,x
stepNext:
        tya
        beq +
        lda FILT + 3,y
+       sta F_NEXT,x
stepChannel:
        ldx #0                  ; X as it was, for applyChannelStep and filterFrame
        rts
start7: lda C_CMDDATA,x
        bmi ++
        !for .channel, 0, 5 { sta D_TEMPO + .channel * CHANNEL_STRIDE }
        rts
++      cmp #TEMPO_TIMING_MARK
        bcs +
        and #$7F
        sta D_TEMPO,x
        rts
+       bne +
        inc TIMING
        rts
+       sta volumeMask + 1
        rts

; --- Continuous effects, their entries in one other page ------------------------------------
arpeggio:
        lda C_CMDDATA,x
        beq effectNone
        ldy D_PHASE,x
        asl                     ; bit 7: one step more
        tya
        adc #1
        cmp #6
        bcc +
        lda #0
+       sta D_PHASE,x
        tya
        lsr
        tay                     ; old phase / 2
        lda C_CMDDATA,x
        dey
        bmi ++                  ; phase 0, 1: bits 4-6; phase 2, 3: bits 0-3; else 0
        beq +
        lda #0
        beq +++
+       and #$0F
        bpl +++
++      lsr
        lsr
        lsr
        lsr
        and #$07
+++     jmp noteOffset
effectNone:
        rts

portaUp:
        clc
        bcc +
portaDown:
        sec
+       php                     ; carry: down
        lda #0                  ; PTR = data x 4 (16 bits)
        sta PTR + 1
        lda C_CMDDATA,x
        asl
        rol PTR + 1
        asl
        rol PTR + 1
        sta PTR
        plp
        bcs subtractFromFrequency
addToFrequency:
        lda B_FREQLO,x
        clc
        adc PTR
        sta B_FREQLO,x
        lda B_FREQHI,x
        adc PTR + 1
        sta B_FREQHI,x
        rts
subtractFromFrequency:
        lda B_FREQLO,x
        sec
        sbc PTR
        sta B_FREQLO,x
        lda B_FREQHI,x
        sbc PTR + 1
        sta B_FREQHI,x
        rts

vibrato:
        lda C_CMDDATA,x
        and #$0F                ; width
        cmp D_PHASE,x
        lda D_PHASE,x
        bmi ++
        bcs ++                  ; phase at most the width
        eor #$FF
++      clc
        adc #2
        sta D_PHASE,x
        lsr                     ; odd: down
        lda C_CMDDATA,x
        and #$F0
        sta PTR
        lda #0
        sta PTR + 1
        bcs subtractFromFrequency
        bcc addToFrequency

; Toneportamento towards the current note: data 0 ties at once; a step that passes the target
; lands on it; both reset the counter. On the target nothing happens.
tonePorta:
        ldy C_NOTE,x
        lda C_CMDDATA,x
        beq slideLand
        lda B_FREQLO,x
        sec
        sbc FREQLO,y
        sta SCRATCH
        lda B_FREQHI,x
        sbc FREQHI,y
        bcc slideUp
        ora SCRATCH
        beq slideDone
        jsr portaDown           ; keeps Y
        lda B_FREQLO,x          ; passed when below the target
        cmp FREQLO,y
        lda B_FREQHI,x
        sbc FREQHI,y
        bcc slideLand
        rts
slideUp:
        jsr portaUp
        lda FREQLO,y            ; passed when above the target
        cmp B_FREQLO,x
        lda FREQHI,y
        sbc B_FREQHI,x
        bcs slideDone
slideLand:
        lda #0
        sta D_PHASE,x
        jmp setFrequencyOfY
slideDone:
        rts

; Each handler table holds low bytes: the entries of a table share one page, and the two
; tables use different pages.
!macro samePage .page, .entry {
        !if >.entry != .page { !error "a table's handlers must start in one page" }
}
!macro startAction .entry {
        +samePage >start3, .entry
        !if <.entry < $80 { !error "a start action must start in the upper half of its page" }
}
+samePage >start3, startNone
!if <startNone >= $80 { !error "startNone must lie in the lower half of the start actions' page" }
+startAction start3
+startAction start5
+startAction start6
+startAction start7
+samePage >arpeggio, portaUp
+samePage >arpeggio, portaDown
+samePage >arpeggio, tonePorta
+samePage >arpeggio, vibrato
+samePage >arpeggio, effectNone
!if >arpeggio = >start3 { !error "the two handler tables must use different pages" }

!if * > TIMING - 1 { !error "the code runs into the variables" }
        !fill TIMING - 1 - *, $EA       ; the free bytes: NOPs keep the walk on instructions
orderBudget:                    ; orderlist reads left in this call, a NOP in the image
        nop

; --- Variables ------------------------------------------------------------------------------
        !byte 0                 ; timing mark counter
        !fill 42, 0             ; block A
        !fill 42, 0             ; block B
        !for .channel, 0, 5 {   ; block C: instrument 1 (times 8) on every channel
                !byte 0, 0, 0, 0, 0, 0, INSTRUMENT_ONE
        }
        !fill 42, 0             ; block D
!if * != FREQHI { !error "the frequency table must start at $15A6" }

; Frequency values of notes 0-95, high bytes, then low bytes.
        !byte >$0117, >$0127, >$0139, >$014B, >$015F, >$0174, >$018A, >$01A1, >$01BA, >$01D4, >$01F0, >$020E
        !byte >$022D, >$024E, >$0271, >$0296, >$02BE, >$02E8, >$0314, >$0343, >$0374, >$03A9, >$03E1, >$041C
        !byte >$045A, >$049C, >$04E2, >$052D, >$057C, >$05CF, >$0628, >$0685, >$06E8, >$0752, >$07C1, >$0837
        !byte >$08B4, >$0939, >$09C5, >$0A5A, >$0AF7, >$0B9E, >$0C4F, >$0D0A, >$0DD1, >$0EA3, >$0F82, >$106E
        !byte >$1168, >$1271, >$138A, >$14B3, >$15EE, >$173C, >$189E, >$1A15, >$1BA2, >$1D46, >$1F04, >$20DC
        !byte >$22D0, >$24E2, >$2714, >$2967, >$2BDD, >$2E79, >$313C, >$3429, >$3744, >$3A8D, >$3E08, >$41B8
        !byte >$45A1, >$49C5, >$4E28, >$52CD, >$57BA, >$5CF1, >$6278, >$6853, >$6E87, >$751A, >$7C10, >$8371
        !byte >$8B42, >$9389, >$9C4F, >$A59B, >$AF74, >$B9E2, >$C4F0, >$D0A6, >$DD0E, >$EA33, >$F820, >$FFFF
        !byte <$0117, <$0127, <$0139, <$014B, <$015F, <$0174, <$018A, <$01A1, <$01BA, <$01D4, <$01F0, <$020E
        !byte <$022D, <$024E, <$0271, <$0296, <$02BE, <$02E8, <$0314, <$0343, <$0374, <$03A9, <$03E1, <$041C
        !byte <$045A, <$049C, <$04E2, <$052D, <$057C, <$05CF, <$0628, <$0685, <$06E8, <$0752, <$07C1, <$0837
        !byte <$08B4, <$0939, <$09C5, <$0A5A, <$0AF7, <$0B9E, <$0C4F, <$0D0A, <$0DD1, <$0EA3, <$0F82, <$106E
        !byte <$1168, <$1271, <$138A, <$14B3, <$15EE, <$173C, <$189E, <$1A15, <$1BA2, <$1D46, <$1F04, <$20DC
        !byte <$22D0, <$24E2, <$2714, <$2967, <$2BDD, <$2E79, <$313C, <$3429, <$3744, <$3A8D, <$3E08, <$41B8
        !byte <$45A1, <$49C5, <$4E28, <$52CD, <$57BA, <$5CF1, <$6278, <$6853, <$6E87, <$751A, <$7C10, <$8371
        !byte <$8B42, <$9389, <$9C4F, <$A59B, <$AF74, <$B9E2, <$C4F0, <$D0A6, <$DD0E, <$EA33, <$F820, <$FFFF
!if * != $1666 { !error "the image must be 1638 bytes" }

# fish completion for oxil-viewer and oxil-loader, installed under each name (fish loads the
# file named after the command): their options, the values of those that take a word from a
# list, and folders (and, for the viewer, archives) as PATH.
set -l program (string replace -r '\.fish$' '' (basename (status filename)))
complete -c $program -l terminal -d 'Run in the terminal'
complete -c $program -l window -d 'Run in a pixel-exact VGA window'
complete -c $program -l square -d 'With --window: square dots'
complete -c $program -l headless -d 'Run without a display, on a virtual clock'
complete -c $program -l keys -x -d 'With --headless: keys to type'
complete -c $program -l dump -x -a 'screen text dac state' -d 'With --headless: what to print'
complete -c $program -l dump-vga -r -F -d 'With --headless: write the 320x200 picture (PPM)'
complete -c $program -s h -l help -d 'Show the help'
complete -c $program -l version -d 'Show the version'
if test "$program" = oxil-viewer
    complete -c $program -l display -x -a 'replay scroll vga200 vga400' -d 'How a picture is shown'
    complete -c $program -l lines -x -a '25 50' -d 'Text lines of the replay and the scrolling view'
    complete -c $program -l speed -x -a 'no-delay 28800 19200 14400 9600' -d 'Replay speed'
    complete -c $program -l mask -x -d 'File mask of the list'
    complete -c $program -l column -x -a 'title group comment' -d 'Metadata column'
else
    complete -c $program -x -a '(__fish_complete_directories)'
end
